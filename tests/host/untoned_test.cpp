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

    zek_tones_fill_set(7);  // one set made: a score that names it plays on it
    EXPECT_TRUE(zek_tones_made());

    zek_tones_fill();
    EXPECT_TRUE(zek_tones_made());
    EXPECT_TRUE(zek_host_score_at(score, ZEK_START_MVOL, 100));
    EXPECT_EQ(zek_host_last_refusal(), 0);
}

}  // namespace
