// SPDX-License-Identifier: Zlib
// A program that never calls zek_tones_fill: a score would play silence
// while the host said it played, so it is refused until the tables hold
// waveforms, the game's own or the made ones.
#include "zekhost.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(HostUntoned, AScoreWithoutToneTablesIsRefused)
{
    zek_host_reset();
    const _NOTE score[] = {{NOTE_VOL, 0, 0, 0, 10}, {NOTE_KEYON, 0, 0, 40, 0}, {NOTE_WAIT, 0, 0, 0, 0}};
    EXPECT_FALSE(zek_tones_made());
    EXPECT_FALSE(zek_host_score(score, ZEK_START_MVOL));
    EXPECT_EQ(zek_host_last_refusal(), ZEK_HOST_NO_TONES);
    EXPECT_FALSE(zek_host_score_at(score, ZEK_START_MVOL, 100));
    EXPECT_EQ(zek_host_posted(), 0u);
    EXPECT_TRUE(zek_host_score(nullptr, 0));  // a stop needs no tables

    int16_t own[3] = {2, 40, -40};
    TONE4[84] = own;  // a table of the game's own
    EXPECT_TRUE(zek_tones_made());
    EXPECT_TRUE(zek_host_score(score, ZEK_START_MVOL));
    TONE4[84] = nullptr;

    // One set made: a score that names it plays on it, one that names others
    // or none (sets 1 to 4) is refused until they are made.
    zek_tones_fill_set(7);
    EXPECT_TRUE(zek_tones_made());
    const uint32_t on7 = 7u * 0x01010101u, on6 = 6u * 0x01010101u;
    const _NOTE named7[] = {{NOTE_NOP, ZEK_TONES_MARK, 0, 0, on7}, score[0], score[1], score[2]};
    const _NOTE named6[] = {{NOTE_NOP, ZEK_TONES_MARK, 0, 0, on6}, score[0], score[1], score[2]};
    EXPECT_TRUE(zek_host_score(named7, ZEK_START_MVOL));
    EXPECT_FALSE(zek_host_score(named6, ZEK_START_MVOL));
    EXPECT_EQ(zek_host_last_refusal(), ZEK_HOST_NO_TONES);
    EXPECT_FALSE(zek_host_score(score, ZEK_START_MVOL));
    for (uint8_t set = 1; set <= 4; ++set) zek_tones_fill_set(set);
    EXPECT_NE(TONE1[40], nullptr);  // the first four are where a score without names plays
    EXPECT_TRUE(zek_host_score(score, ZEK_START_MVOL));

    zek_tones_fill();
    EXPECT_TRUE(zek_tones_made());
    EXPECT_TRUE(zek_host_score_at(score, ZEK_START_MVOL, 100));
    EXPECT_EQ(zek_host_last_refusal(), 0);
}

}  // namespace
