// SPDX-License-Identifier: Zlib
// The tone tables: the same samples on every platform and compiler (a change
// here changes the sound of every score), each waveform at full scale.
#include "zektones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

TEST(Tones, EveryPlatformBuildsTheSameWaveforms)
{
    zek_tones_fill();
    int16_t* const* sets[4] = {TONE1, TONE2, TONE3, TONE4};
    uint64_t hash = 14695981039346656037u;  // FNV-1a over every length and sample
    for (int16_t* const* set : sets) {
        for (int key = 0; key < ZEK_KEYS; ++key) {
            const int16_t* w = set[key];
            ASSERT_NE(w, nullptr);
            ASSERT_EQ(w[0], TONE1[key][0]) << "key " << key;  // one length per key in every set
            int peak = 0;
            for (int i = 0; i <= w[0]; ++i) {
                for (int byte = 0; byte < 2; ++byte) {
                    hash ^= (uint16_t(w[i]) >> (8 * byte)) & 0xff;
                    hash *= 1099511628211u;
                }
                if (i > 0) peak = std::max(peak, std::abs(int(w[i])));
            }
            EXPECT_EQ(peak, ZEK_TONE_PEAK) << "key " << key;
        }
    }
    EXPECT_EQ(hash, 0x9d462368e464e8e5u);

    int16_t* first = TONE3[10];
    zek_tones_fill();  // built once: the tables point where they did
    EXPECT_EQ(TONE3[10], first);
}

// The hash of one set's waveforms, every length and sample (FNV-1a).
uint64_t hashOf(uint8_t set)
{
    const uint8_t sets[4] = {set, set, set, set};
    EXPECT_TRUE(zek_tones_use(sets));
    uint64_t hash = 14695981039346656037u;
    for (int key = 0; key < ZEK_KEYS; ++key)
        for (int i = 0; i <= TONE1[key][0]; ++i)
            for (int byte = 0; byte < 2; ++byte) {
                hash ^= (uint16_t(TONE1[key][i]) >> (8 * byte)) & 0xff;
                hash *= 1099511628211u;
            }
    zek_tones_fill();
    return hash;
}

TEST(Tones, TheNoiseSetStaysAsItWas)
{
    zek_tones_fill();
    EXPECT_EQ(hashOf(5), 0x35b8871864e4a7c7u);
}

}  // namespace
