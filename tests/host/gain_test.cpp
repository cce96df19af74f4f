// SPDX-License-Identifier: Zlib
// An effect's level by a copy of its samples: truncated towards zero like
// the engine's gains, clamped, in place or into another buffer.
#include "zekhost.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Lays samples out low byte first, the byte order zek_effect_gain is given here: -3 becomes 0xFD,
// 0xFF.
std::vector<uint8_t> bytes(const std::vector<int16_t>& s)
{
    std::vector<uint8_t> d;
    for (int16_t v : s) d.insert(d.end(), {uint8_t(v), uint8_t(uint16_t(v) >> 8)});
    return d;
}

TEST(HostGain, EffectLevelsByCopy)
{
    const std::vector<int16_t> in = {0, 1, -1, 3, -3, 1000, -32768, 32767};
    struct Case {
        uint32_t level;
        std::vector<int16_t> out;
    };
    // The odd and negative inputs tell truncation from rounding down: -3 at half level is -1.5 and
    // must give -1, where a plain right shift would give -2. At three times the unit, 32767 and
    // -32768 must stay at the 16-bit limits instead of wrapping.
    const Case cases[] = {
        {ZEK_GAIN_UNIT, in},
        {ZEK_GAIN_UNIT / 2, {0, 0, 0, 1, -1, 500, -16384, 16383}},
        {ZEK_GAIN_UNIT / 4 * 3, {0, 0, 0, 2, -2, 750, -24576, 24575}},
        {0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {3 * ZEK_GAIN_UNIT, {0, 3, -3, 9, -9, 3000, -32768, 32767}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        const std::vector<uint8_t> src = bytes(in);
        // Filled with a marker so that bytes the call leaves unwritten differ from the expected
        // ones, even at level 0.
        std::vector<uint8_t> dst(src.size(), 0xee);
        ASSERT_TRUE(zek_effect_gain(dst.data(), src.data(), uint32_t(src.size()), c.level));
        EXPECT_EQ(dst, bytes(c.out));
        std::vector<uint8_t> same = src;
        ASSERT_TRUE(zek_effect_gain(same.data(), same.data(), uint32_t(same.size()), c.level));
        EXPECT_EQ(same, dst);
    }
    uint8_t d[4] = {1, 2, 3, 4};
    EXPECT_FALSE(zek_effect_gain(d, d, 3, 128));  // half a sample
    EXPECT_EQ(d[0], 1);
    EXPECT_FALSE(zek_effect_gain(nullptr, d, 2, 128));
    EXPECT_FALSE(zek_effect_gain(d, nullptr, 2, 128));
    // Null pointers are accepted only together with size 0.
    EXPECT_TRUE(zek_effect_gain(nullptr, nullptr, 0, 128));
}

}  // namespace
