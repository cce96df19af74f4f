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

// A game makes only the sets its scores use; the sets are those that
// zek_tones_fill makes, and a set out of range is refused.
TEST(Tones, ASetIsMadeOnItsOwn)
{
    EXPECT_FALSE(zek_tones_fill_set(0));
    EXPECT_FALSE(zek_tones_fill_set(ZEK_TONE_SETS + 1));
    for (uint8_t set : {uint8_t{8}, uint8_t{6}, uint8_t{5}, uint8_t{2}}) {
        ASSERT_TRUE(zek_tones_fill_set(set));
        const uint8_t sets[4] = {set, set, set, set};
        ASSERT_TRUE(zek_tones_use(sets));
        for (int key = 0; key < ZEK_KEYS; ++key) {
            ASSERT_NE(TONE4[key], nullptr);
            EXPECT_EQ(TONE4[key][0] == ZEK_NOISE_LENGTH, set == 5 || set == 8) << key;
            EXPECT_EQ(*std::max_element(TONE4[key] + 1, TONE4[key] + 1 + TONE4[key][0]), ZEK_TONE_PEAK) << key;
        }
    }
    int16_t* made = TONE2[7];
    zek_tones_fill();  // the sets made already stay where they are
    EXPECT_EQ(TONE2[7], made);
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

// The pulses and the metallic noise as they were when each set's storage
// was its own and the waveforms were summed harmonic by harmonic.
TEST(Tones, ThePulsesAndTheMetallicNoiseStayAsTheyWere)
{
    zek_tones_fill();
    EXPECT_EQ(hashOf(6), 0x7b668e6cff8c40b5u);
    EXPECT_EQ(hashOf(7), 0x812cfd24f6b23c5fu);
    EXPECT_EQ(hashOf(8), 0x2b7d6970d4d675bau);
}

}  // namespace
