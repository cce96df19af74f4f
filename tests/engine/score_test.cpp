// SPDX-License-Identifier: Zlib
// The score sequencer, one step at a time: a zero-length buffer with waitTime
// 0 runs exactly one step and leaves its result in waitTime.
#include "engine_test.h"

#include <cstring>

namespace {

// Fixture for single-step tests: start puts a score in place, and each step() then zeroes waitTime
// and makes one zero-length call. The engine's globals carry over between steps, so a test can see
// where the score resumes.
struct Score : Engine {
    // Sets only the score fields and play. The array is borrowed, so it must outlive every step,
    // and channel state from an earlier start stays as it was.
    void start(_NOTE* notes, int32_t nidx = 0)
    {
        _psg.notes = notes;
        _psg.nidx = nidx;
        _psg.play = 1;
    }
};

int16_t waves[4][ZEK_KEYS][2];  // entry k of set t: L 1, sample 100 * t + k

// The tables hold bare pointers into waves, which must therefore be static. With keys below 100,
// each entry has its own sample value, for example 140 for set 1, key 40.
void fillTables()
{
    int16_t** sets[4] = {TONE1, TONE2, TONE3, TONE4};
    for (int t = 0; t < 4; ++t)
        for (int k = 0; k < ZEK_KEYS; ++k) {
            waves[t][k][0] = 1;
            waves[t][k][1] = static_cast<int16_t>(100 * t + k);
            sets[t][k] = waves[t][k];
        }
}

}  // namespace

TEST_F(Score, WaitsStepAndAZeroWaitParks)
{
    _NOTE score[] = {rest(5), rest(9), rest(0)};
    start(score);
    const uint32_t results[] = {5, 9, 0, 0};
    // A nonzero wait leaves nidx one past itself, while the zero wait at index 2 leaves nidx on
    // itself, so later steps read it again and return 0.
    const int32_t nidx[] = {1, 2, 2, 2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(step(), results[i]) << i;
        EXPECT_EQ(_psg.nidx, nidx[i]) << i;
    }
}

TEST_F(Score, ParkedScoreChangesNothing)
{
    _NOTE score[] = {rest(0), ev(NOTE_VOL, 0, 9)};
    start(score);
    _psg.ch[0].vol = 3;
    _PSG before;
    std::memcpy(&before, &_psg, sizeof before);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(step(), 0u);
        EXPECT_EQ(std::memcmp(&before, &_psg, sizeof before), 0);
    }
}

TEST_F(Score, OneStepAppliesEveryEventKind)
{
    fillTables();
    _NOTE score[] = {ev(NOTE_ENV1, 2, 111), ev(NOTE_ENV2, 2, 222),       ev(NOTE_VOL, 2, 300),
                     keyon(2, 1, 40),       ev(NOTE_KEYOFF, 3),          ev(NOTE_PDOWN, 1, 77),
                     ev(NOTE_NOP),          ev(NOTE_MVOL, 0, 65536 + 5), rest(1000)};
    start(score);
    // Nonzero starting values make each reset visible, and those in pdown and pcnt show what a key
    // on leaves alone.
    _psg.ch[2].count = 9;
    _psg.ch[2].cur = 9;
    _psg.ch[2].pdown = 4;
    _psg.ch[2].pcnt = 3;
    _psg.ch[3].keyOn = 1;
    _psg.ch[3].count = 17;
    _psg.ch[3].cur = 5;
    _psg.ch[1].pcnt = 6;

    EXPECT_EQ(step(), 1000u);
    EXPECT_EQ(_psg.nidx, 9);
    const _PSGCH& c2 = _psg.ch[2];
    EXPECT_EQ(c2.env1, 111u);
    EXPECT_EQ(c2.env2, 222u);
    // 300 keeps only its low eight bits, 300 - 256 = 44; the master volume likewise keeps 16 bits,
    // so 65536 + 5 becomes 5.
    EXPECT_EQ(c2.vol, 44);
    EXPECT_EQ(c2.keyOn, 1);
    EXPECT_EQ(c2.count, 0u);
    EXPECT_EQ(c2.cur, 0u);
    EXPECT_EQ(c2.toneT, 1);
    EXPECT_EQ(c2.toneK, 40);
    EXPECT_EQ(c2.tone, TONE2[40]);
    EXPECT_EQ(c2.pdown, 4u);  // a key on keeps the pitch-down settings
    EXPECT_EQ(c2.pcnt, 3u);
    EXPECT_EQ(_psg.ch[3].keyOn, 0);
    EXPECT_EQ(_psg.ch[3].count, 0u);
    EXPECT_EQ(_psg.ch[3].cur, 5u);  // a key off keeps the phase
    EXPECT_EQ(_psg.ch[1].pdown, 77u);
    EXPECT_EQ(_psg.ch[1].pcnt, 0u);
    EXPECT_EQ(_psg.mvol, 5);
}

TEST_F(Score, KeyOnPicksTableSetAndKeyModulo85)
{
    fillTables();
    struct Case {
        uint8_t set, key;
        int16_t** table;
        int entry;
    };
    // Sets above 3 use TONE4 and keys wrap at 85: 90 gives entry 5, while 85, 170 and 255 all give
    // 0. The channel still stores the raw set and key, as asserted below.
    const Case cases[] = {
        {0, 90, TONE1, 5},  {2, 84, TONE3, 84}, {3, 1, TONE4, 1},   {7, 2, TONE4, 2},
        {255, 3, TONE4, 3}, {1, 85, TONE2, 0},  {1, 170, TONE2, 0}, {1, 255, TONE2, 0},
    };
    for (const Case& c : cases) {
        _NOTE score[] = {keyon(4, c.set, c.key), rest(1)};
        start(score);
        EXPECT_EQ(step(), 1u);
        EXPECT_EQ(_psg.ch[4].tone, c.table[c.entry]) << int(c.set) << "/" << int(c.key);
        EXPECT_EQ(_psg.ch[4].toneT, c.set);
        EXPECT_EQ(_psg.ch[4].toneK, c.key);
    }
}

TEST_F(Score, JumpGoesOnAfterItsTarget)
{
    // The jump to 3 resumes at index 4, so the volume event at 3 is skipped and channel 0 stays at
    // 0; the wait at index 5 leaves nidx at 6.
    _NOTE score[] = {ev(NOTE_JUMP, 0, 3), ev(NOTE_VOL, 0, 1), rest(2), ev(NOTE_VOL, 0, 5), ev(NOTE_VOL, 1, 6), rest(3)};
    start(score);
    EXPECT_EQ(step(), 3u);
    EXPECT_EQ(_psg.nidx, 6);
    EXPECT_EQ(_psg.ch[0].vol, 0);
    EXPECT_EQ(_psg.ch[1].vol, 6);
}

// Undefined types, channels outside the six and a trailing end mark all park
// the score on that event, keeping what the step applied before it.
TEST_F(Score, ParkingEventsKeepEarlierEffectsAndStay)
{
    const _NOTE parking[] = {
        ev(0),
        ev(11),
        ev(255),
        rest(0),
        ev(NOTE_ENV1, 6, 1),
        ev(NOTE_ENV2, 7, 1),
        ev(NOTE_VOL, 255, 1),
        keyon(6, 0, 0),
        ev(NOTE_KEYOFF, 6),
        ev(NOTE_PDOWN, 200, 1),
    };
    for (const _NOTE& p : parking) {
        SCOPED_TRACE(testing::Message() << "type " << int(p.type) << " op1 " << int(p.op1));
        zekhost::reset();
        _NOTE score[] = {ev(NOTE_VOL, 0, 9), p, rest(4)};
        start(score);
        _PSG before;
        EXPECT_EQ(step(), 0u);
        EXPECT_EQ(_psg.nidx, 1);
        EXPECT_EQ(_psg.ch[0].vol, 9);
        std::memcpy(&before, &_psg, sizeof before);
        EXPECT_EQ(step(), 0u);
        EXPECT_EQ(std::memcmp(&before, &_psg, sizeof before), 0);
    }
}

TEST_F(Score, AStepAppliesAtMost65536Events)
{
    for (int extra = 0; extra < 2; ++extra) {
        SCOPED_TRACE(extra);
        // The closing wait is not counted against the limit: 65536 no-ops and then the wait return
        // 7, but with one more no-op the step stops at index 65536, still short of the wait.
        std::vector<_NOTE> score(size_t(65536 + extra), ev(NOTE_NOP));
        score.push_back(rest(7));
        start(score.data());
        if (extra == 0) {
            EXPECT_EQ(step(), 7u);
            EXPECT_EQ(_psg.nidx, 65537);
        } else {
            EXPECT_EQ(step(), 0u);
            EXPECT_EQ(_psg.nidx, 65536);
        }
    }
}

TEST_F(Score, JumpCycleWithoutAWaitParksInsteadOfHanging)
{
    // Going on after target 0 lands on index 1, the jump itself, so it repeats until the event
    // limit ends the step there.
    _NOTE score[] = {ev(NOTE_NOP), ev(NOTE_JUMP, 0, 0)};
    start(score);
    EXPECT_EQ(step(), 0u);
    EXPECT_EQ(_psg.nidx, 1);
    EXPECT_EQ(step(), 0u);
    EXPECT_EQ(_psg.nidx, 1);
}

// Channel events for channels past the last touch none of the channels and
// nothing beyond them.
TEST_F(Score, ChannelEventsBeyondTheChannelsChangeNothing)
{
    for (int type : {NOTE_ENV1, NOTE_ENV2, NOTE_VOL, NOTE_KEYON, NOTE_KEYOFF, NOTE_PDOWN}) {
        for (uint8_t channel : {uint8_t(ZEK_CHANNELS), uint8_t(ZEK_CHANNELS + 1), uint8_t(128), uint8_t(255)}) {
            SCOPED_TRACE(::testing::Message() << "type " << type << " channel " << int(channel));
            zekhost::reset();
            // The low byte of the value, 0x78, is nonzero too, so a stray store would show even in
            // an 8-bit field.
            _NOTE score[] = {{uint8_t(type), channel, 0, 0, 0x12345678u}, rest(4), rest(0)};
            start(score);
            _psg.mvol = 1;
            _PSGCH before[ZEK_CHANNELS];
            std::memcpy(before, _psg.ch, sizeof before);
            render(16);
            EXPECT_EQ(std::memcmp(before, _psg.ch, sizeof before), 0);
        }
    }
}
