// SPDX-License-Identifier: Zlib
// The tone stage: channel stepping, envelopes, mixing, pitch-down, fade and
// the timing of score steps within and across buffers.
#include "engine_test.h"

#include <cstring>
#include <memory>

namespace {

// A lone zero wait: should the sequencer be asked after all, it parks instead of running past the
// array.
const _NOTE kHold[] = {rest(0)};

// Fixture that isolates the tone stage. With the score held behind a long wait, a test sets
// channel fields directly, renders, and checks the samples along with the state left in _psg;
// tests about timing swap in their own score and waitTime.
struct Tones : Engine {
    // A playing score that asks for no step during the test, master volume 1.
    void SetUp() override
    {
        // The reset has to come first or it would undo the settings below. Tests with several
        // cases call SetUp again to start each from the same state.
        Engine::SetUp();
        _psg.notes = const_cast<_NOTE*>(kHold);
        _psg.play = 1;
        _psg.mvol = 1;
        _psg.waitTime = 1000000;
    }
    // Channel c held at full level with gain 1, so each output sample equals
    // the waveform sample.
    void voice(int c, const int16_t* wave)
    {
        // Envelope, phase and pitch-down fields stay as they were, so callers change those
        // separately. An env1 of 0 means full level from the first sample. The waveform is
        // borrowed and has to outlive the render.
        _PSGCH& ch = _psg.ch[c];
        ch.tone = const_cast<int16_t*>(wave);
        ch.vol = 1;
        ch.keyOn = 1;
    }
};

const int16_t kFlat100[] = {1, 100};

std::vector<int16_t> waveOf(std::vector<int16_t> s)
{
    // The size is taken before the insert, so the length entry does not count itself: {1, 2, 3}
    // becomes {3, 1, 2, 3}.
    s.insert(s.begin(), static_cast<int16_t>(s.size()));
    return s;
}

}  // namespace

TEST_F(Tones, OffWithoutPlayOrNotesLeavesEffectsAndMarksStopped)
{
    std::vector<uint8_t> dat = le({7, 8, 9});
    for (int off = 0; off < 2; ++off) {
        for (size_t n : {size_t(0), size_t(3)}) {
            SCOPED_TRACE(testing::Message() << "off " << off << " samples " << n);
            SetUp();
            voice(0, kFlat100);
            _eff[0].dat = dat.data();
            _eff[0].size = 6;
            _eff[0].flag = 2;
            if (off == 0)
                _psg.play = 0;
            else
                _psg.notes = nullptr;
            _psg.waitTime = 0;  // would make a live stage ask the sequencer
            // Index 4 lies past the one-entry kHold, so a stage that is off must not read the
            // score.
            _psg.nidx = 4;
            for (int c = 0; c < ZEK_CHANNELS; ++c) _psg.wav[c] = 50;
            auto out = render(n);
            if (n != 0) {
                EXPECT_EQ(out, (std::vector<int16_t>{7, 8, 9}));
            }
            for (int c = 0; c < ZEK_CHANNELS; ++c) EXPECT_EQ(_psg.wav[c], 0);
            EXPECT_EQ(_psg.stopped, 1);
            EXPECT_EQ(_psg.nidx, 4);
            EXPECT_EQ(_psg.waitTime, 0u);
            EXPECT_EQ(_psg.ch[0].cur, 0u);
        }
    }
}

TEST_F(Tones, ParkedAtTheStartRendersNoTonesAndAsksAgainNextCall)
{
    _NOTE score[] = {ev(NOTE_VOL, 0, 2), rest(0), rest(0)};
    voice(0, kFlat100);
    _psg.notes = score;
    _psg.waitTime = 0;
    _psg.wav[0] = 42;
    EXPECT_EQ(render(3), std::vector<int16_t>(3, 0));
    EXPECT_EQ(_psg.nidx, 1);
    EXPECT_EQ(_psg.wav[0], 42);
    EXPECT_EQ(_psg.stopped, 0);
    EXPECT_EQ(_psg.ch[0].cur, 0u);

    score[1] = rest(2);  // the host unparks the score in place
    // Volume 2 was applied by the first call and stays. The wait covers two samples, then the zero
    // wait at index 2 parks the stage and the third is silent.
    EXPECT_EQ(render(3), (std::vector<int16_t>{200, 200, 0}));
    EXPECT_EQ(_psg.nidx, 2);
}

TEST_F(Tones, ZeroMasterVolumeStillTakesADueStepOnce)
{
    voice(0, kFlat100);
    _NOTE quiet[] = {rest(5), rest(0)};
    _psg.notes = quiet;
    _psg.mvol = 0;
    _psg.waitTime = 0;
    EXPECT_EQ(render(3), std::vector<int16_t>(3, 0));
    EXPECT_EQ(_psg.waitTime, 5u);
    EXPECT_EQ(_psg.nidx, 1);
    EXPECT_EQ(_psg.ch[0].cur, 0u);  // nothing advanced
    // The wait is still 5 because the silent samples did not count it down, so no second step is
    // due.
    EXPECT_EQ(render(3), std::vector<int16_t>(3, 0));
    EXPECT_EQ(_psg.waitTime, 5u);

    // A first step that raises the master volume plays at once.
    _NOTE loud[] = {ev(NOTE_MVOL, 0, 3), rest(5), rest(0)};
    _psg.notes = loud;
    _psg.nidx = 0;
    _psg.waitTime = 0;
    EXPECT_EQ(render(2), (std::vector<int16_t>{300, 300}));
}

TEST_F(Tones, EventsSoundFromTheSampleAfterTheWaitRunsOut)
{
    _NOTE score[] = {ev(NOTE_VOL, 0, 2), rest(2), rest(0)};
    voice(0, kFlat100);
    _psg.notes = score;
    _psg.waitTime = 1;
    _psg.fade = 100;
    // Sample 0 with the old volume, 1 and 2 with the new, then parked after
    // sample 2 without that sample's fade step.
    EXPECT_EQ(render(5), (std::vector<int16_t>{100, 200, 200, 0, 0}));
    EXPECT_EQ(_psg.fcnt, 2u);
    EXPECT_EQ(_psg.waitTime, 0u);
    EXPECT_EQ(_psg.nidx, 2);
}

TEST_F(Tones, BufferBoundariesDoNotShiftAnything)
{
    static const int16_t sq[] = {4, 30, 30, -30, -30};
    static const int16_t saw[] = {5, -20, -10, 0, 10, 20};
    TONE1[10] = const_cast<int16_t*>(sq);
    TONE3[60] = const_cast<int16_t*>(saw);
    // Pitch-down moves channel 5 from key 60 to 59 during the run, onto a waveform of four entries
    // instead of five.
    TONE3[59] = const_cast<int16_t*>(sq);
    _NOTE score[] = {
        ev(NOTE_MVOL, 0, 200),
        ev(NOTE_ENV1, 0, 7),
        ev(NOTE_ENV2, 0, 11),
        ev(NOTE_VOL, 0, 3),
        ev(NOTE_VOL, 5, 4),
        ev(NOTE_ENV1, 5, 3),
        ev(NOTE_PDOWN, 5, 4),
        keyon(0, 0, 10),
        rest(5),
        keyon(5, 2, 60),
        rest(3),
        ev(NOTE_KEYOFF, 0),
        rest(9),
        ev(NOTE_JUMP, 0, 8),
    };
    std::vector<uint8_t> dat = le({-5, 6, -7, 8, 30000, 30000, -30000, -30000, 1, 2, 3});
    // Each run has to start from identical state, since the whole of _psg is compared byte for
    // byte at the end.
    auto setup = [&] {
        zekhost::reset();
        _psg.notes = score;
        _psg.play = 1;
        // One drop per seven samples takes at most 8 off the 200 set by the score, so the volume
        // stays well above 0.
        _psg.fade = 6;
        _psg.mvol = 9;
        _eff[17].dat = dat.data();
        _eff[17].size = static_cast<uint32_t>(dat.size());
        _eff[17].flag = 2;
        TONE1[10] = const_cast<int16_t*>(sq);
        TONE3[60] = const_cast<int16_t*>(saw);
        TONE3[59] = const_cast<int16_t*>(sq);
    };

    // (A fade that reaches 0 mid-buffer would differ: the next call skips.)
    setup();
    const std::vector<int16_t> whole = render(60);
    _PSG end;
    std::memcpy(&end, &_psg, sizeof end);
    ASSERT_NE(whole, std::vector<int16_t>(60, 0));
    ASSERT_NE(_psg.nidx, 8);  // the score went round its loop

    for (size_t piece : {size_t(1), size_t(2), size_t(3), size_t(7)}) {
        SCOPED_TRACE(piece);
        setup();
        std::vector<int16_t> joined;
        for (size_t done = 0; done < 60;) {
            size_t n = std::min(piece, 60 - done);
            auto part = render(n);
            render(0);  // an empty buffer between them changes nothing
            joined.insert(joined.end(), part.begin(), part.end());
            done += n;
        }
        EXPECT_EQ(joined, whole);
        EXPECT_EQ(std::memcmp(&end, &_psg, sizeof end), 0);
    }
}

TEST_F(Tones, PhaseMovesTwoEntriesPerSample)
{
    struct Case {
        std::vector<int16_t> samples;
        std::vector<int16_t> expect;
    };
    // Five entries are read at 0, 2, 4, then 6 % 5 = 1 and 3, so an odd length takes two rounds to
    // repeat, while an even one never visits its odd positions.
    const Case cases[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8}, {1, 3, 5, 7, 1, 3, 5, 7}},
        {{1, 2, 3, 4, 5}, {1, 3, 5, 2, 4, 1, 3, 5}},
        {{-9}, {-9, -9, -9, -9, -9, -9, -9, -9}},
    };
    for (const Case& c : cases) {
        SetUp();
        auto w = waveOf(c.samples);
        voice(3, w.data());
        EXPECT_EQ(render(8), c.expect);
    }
}

TEST_F(Tones, EnvelopeLevels)
{
    // count is the number of envelope samples already taken. An attack gives 100 x (count + 1) /
    // env1 rounded down, so env1 = 3 yields 33, 66, 100; a release takes its share of env2 away
    // from 100, so env2 = 4 yields 75, 50, 25, 0. A length of 0 goes straight to the end level.
    struct Case {
        uint8_t keyOn;
        uint32_t env1, env2, count;
        std::vector<int16_t> levels;
    };
    const Case cases[] = {
        {1, 4, 0, 0, {25, 50, 75, 100, 100, 100}},
        {1, 3, 0, 0, {33, 66, 100, 100}},
        {1, 200, 0, 0, {0, 1, 1, 2, 2, 3, 3}},
        {1, 0, 0, 0, {100, 100}},
        {0, 0, 4, 0, {75, 50, 25, 0, 0}},
        {0, 0, 0, 0, {0, 0}},
        // Beyond 100 x count in 32 bits: still the exact level.
        {1, 0xFFFFFFFFu, 0, 0xFFFFFFFDu, {99, 100, 100}},
        {1, 1000000000u, 0, 499999999u, {50}},
        {0, 0, 4000000000u, 1999999999u, {50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "keyOn " << int(c.keyOn) << " env " << c.env1 << "/" << c.env2);
        SetUp();
        voice(2, kFlat100);
        _psg.ch[2].keyOn = c.keyOn;
        _psg.ch[2].env1 = c.env1;
        _psg.ch[2].env2 = c.env2;
        _psg.ch[2].count = c.count;
        EXPECT_EQ(render(c.levels.size()), c.levels);  // 100 x pw / 100
        EXPECT_EQ(_psg.wav[2], c.levels.back());
    }

    // The 200th sample of a 200-sample attack is the first at full level.
    SetUp();
    voice(2, kFlat100);
    _psg.ch[2].env1 = 200;
    auto out = render(201);
    EXPECT_EQ(out[198], 99);
    EXPECT_EQ(out[199], 100);
}

TEST_F(Tones, ReleaseStartsFromItsTopWhereverTheAttackWas)
{
    _NOTE score[] = {ev(NOTE_KEYOFF, 0), rest(100), rest(0)};
    voice(0, kFlat100);
    _psg.ch[0].env1 = 200;
    _psg.ch[0].env2 = 4;
    _psg.notes = score;
    _psg.waitTime = 2;
    // The attack only reached level 1, yet the key off restarts the count and the release begins
    // at 100 - 25 = 75.
    EXPECT_EQ(render(7), (std::vector<int16_t>{0, 1, 75, 50, 25, 0, 0}));
}

TEST_F(Tones, ContributionTruncatesTowardZeroAndNeverOverflows)
{
    struct Case {
        uint8_t vol;
        uint16_t mvol;
        int16_t s;
        uint32_t env1;
        int16_t expect;
    };
    // The contribution is volume x master volume x sample x level / 100. Rounding down would give
    // -1 and -2 in the first two cases. At the top end the gain is 255 x 65535 = 16711425, so even
    // a sample of 1 clips, and 32767 reaches about 5.5e11 before the clamp.
    const Case cases[] = {
        {1, 1, -3, 3, 0},       // -99 / 100
        {1, 1, -150, 100, -1},  // -150 / 100
        {1, 1, 199, 100, 1},
        {3, 7, -11, 0, -231},
        {255, 65535, 32767, 0, 32767},  // far beyond 32 bits
        {255, 65535, -32768, 0, -32768},
        {255, 65535, 1, 0, 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.vol) << "*" << c.mvol << "*" << c.s);
        SetUp();
        const int16_t w[] = {1, c.s};
        voice(1, w);
        _psg.ch[1].vol = c.vol;
        _psg.ch[1].env1 = c.env1;
        _psg.mvol = c.mvol;
        EXPECT_EQ(render(1), std::vector<int16_t>{c.expect});
    }
}

TEST_F(Tones, SumsClampAfterEffectsAndAfterEachChannel)
{
    std::vector<uint8_t> a = le({32000, -32000, 30000});
    std::vector<uint8_t> b = le({0, 0, 30000});
    _eff[0] = _EFF{6, 1, 0, a.data()};
    _eff[1] = _EFF{6, 1, 0, b.data()};
    // Two entries a sample: these play +1000, -1000, +1000 and the opposite.
    static const int16_t up[] = {3, 1000, 1000, -1000};
    static const int16_t down[] = {3, -1000, -1000, 1000};
    // Summed with each other first, the two channels would cancel and leave 32000, -32000 and
    // 32767. The expected values differ from that in every sample, so the order of the clamps
    // shows.
    voice(0, up);
    voice(4, down);
    // Sample 0: 32000 + 1000 clips, then -1000. Sample 1: -32000 - 1000 clips,
    // then + 1000. Sample 2: the effects clip, + 1000 clips again, then -1000.
    EXPECT_EQ(render(3), (std::vector<int16_t>{31767, -31768, 31767}));
}

TEST_F(Tones, PitchDownStepsTheKeyAndKeepsThePhase)
{
    static int16_t flats[4][ZEK_KEYS][2];
    int16_t** sets[4] = {TONE1, TONE2, TONE3, TONE4};
    auto tables = [&] {
        for (int t = 0; t < 4; ++t)
            for (int k = 0; k < ZEK_KEYS; ++k) {
                flats[t][k][0] = 1;
                flats[t][k][1] = static_cast<int16_t>(1000 * t + k);
                sets[t][k] = flats[t][k];
            }
    };
    struct Case {
        uint8_t toneT, toneK;
        uint32_t pdown;
        std::vector<int16_t> expect;
        uint8_t keyAfter;
    };
    // A key lasts pdown + 1 samples: with pdown 2, three samples at 1010, three at 1009, then
    // 1008, which leaves the key at 8. Keys are lowered raw and wrapped only for the lookup, so 90
    // plays entry 5 and 89 entry 4. Set 9 uses TONE4.
    const Case cases[] = {
        {1, 10, 2, {1010, 1010, 1010, 1009, 1009, 1009, 1008}, 8},
        {0, 0, 2, {70, 70, 70, 0, 0, 0, 0}, 0},    // stays at entry 0
        {2, 90, 0, {2005, 2005, 2005}, 90},        // off: the tone stays as set
        {2, 90, 1, {2005, 2005, 2004, 2004}, 88},  // 89 picks entry 4
        {9, 3, 1, {3003, 3003, 3002, 3002, 3001}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.toneT) << "/" << int(c.toneK) << "/" << c.pdown);
        SetUp();
        tables();
        voice(5, sets[c.toneT > 3 ? 3 : c.toneT][c.toneK % ZEK_KEYS]);
        if (c.toneK == 0) voice(5, TONE1[70]);  // the step replaces whatever plays
        _psg.ch[5].toneT = c.toneT;
        _psg.ch[5].toneK = c.toneK;
        _psg.ch[5].pdown = c.pdown;
        EXPECT_EQ(render(c.expect.size()), c.expect);
        EXPECT_EQ(_psg.ch[5].toneK, c.keyAfter);
    }

    // The phase runs on into the new waveform.
    SetUp();
    static const int16_t a[] = {8, 1, 2, 3, 4, 5, 6, 7, 8};
    static const int16_t b[] = {8, 11, 12, 13, 14, 15, 16, 17, 18};
    TONE1[1] = const_cast<int16_t*>(a);
    TONE1[0] = const_cast<int16_t*>(b);
    voice(0, a);
    _psg.ch[0].toneK = 1;
    _psg.ch[0].pdown = 1;
    // Indexes 0 and 2 come from a; the key then drops to 0 and b is read at 4 and 6, and 8 % 8 = 0
    // gives 11.
    EXPECT_EQ(render(5), (std::vector<int16_t>{1, 3, 15, 17, 11}));
}

TEST_F(Tones, MasterFade)
{
    voice(0, kFlat100);
    _psg.mvol = 50;
    _psg.fade = 9;
    // A fade step takes fade + 1 = 10 samples, so 25 samples make two steps, 50 to 48, with 5 left
    // in fcnt.
    auto out = render(25);
    EXPECT_EQ(out[0], 5000);
    EXPECT_EQ(out[9], 5000);
    EXPECT_EQ(out[10], 4900);
    EXPECT_EQ(out[20], 4800);
    EXPECT_EQ(_psg.mvol, 48);
    EXPECT_EQ(_psg.fcnt, 5u);

    SetUp();
    voice(0, kFlat100);
    // With fade at 0 the counter is not used, so this leftover value must survive.
    _psg.fcnt = 7;
    render(30);
    EXPECT_EQ(_psg.mvol, 1);
    EXPECT_EQ(_psg.fcnt, 7u);
}

TEST_F(Tones, FadeToSilenceStopsTheStageFromTheNextCall)
{
    voice(0, kFlat100);
    _psg.fade = 1;
    // The volume reaches 0 after two samples. For the other three the channel stands still at cur
    // 2, but the wait still runs down by all 5.
    EXPECT_EQ(render(5), (std::vector<int16_t>{100, 100, 0, 0, 0}));
    EXPECT_EQ(_psg.mvol, 0);
    EXPECT_EQ(_psg.ch[0].cur, 2u);
    EXPECT_EQ(_psg.ch[0].count, 0u);
    EXPECT_EQ(_psg.waitTime, 1000000u - 5);

    // The next call finds volume 0 and skips the stage, wait included, so this marker stays.
    _psg.ch[0].cur = 7;
    render(5);
    EXPECT_EQ(_psg.ch[0].cur, 7u);
    EXPECT_EQ(_psg.waitTime, 1000000u - 5);
}

// A null tone, or a waveform with no valid length, leaves the channel alone.
TEST_F(Tones, ChannelsWithoutAWaveformAreSkipped)
{
    static const int16_t zero[] = {0, 500};
    static const int16_t negative[] = {-1, 500};
    static const int16_t lowest[] = {-32768, 500};
    const int16_t* bad[] = {nullptr, zero, negative, lowest};
    for (const int16_t* w : bad) {
        SetUp();
        voice(1, kFlat100);
        voice(2, w);
        _psg.ch[2].cur = 3;
        _psg.ch[2].env1 = 9;
        _psg.ch[2].pdown = 1;
        // With pcnt equal to pdown, one processed sample would lower the key and reset the
        // counter.
        _psg.ch[2].pcnt = 1;
        _psg.wav[2] = 17;
        EXPECT_EQ(render(4), std::vector<int16_t>(4, 100));
        EXPECT_EQ(_psg.ch[2].tone, w);
        EXPECT_EQ(_psg.ch[2].cur, 3u);
        EXPECT_EQ(_psg.ch[2].count, 0u);
        EXPECT_EQ(_psg.ch[2].pcnt, 1u);
        EXPECT_EQ(_psg.wav[2], 17);
    }
}

TEST_F(Tones, FinishedReleaseStillMovesPhaseAndPitch)
{
    static const int16_t w[] = {3, 10, 20, 30};
    TONE2[7] = const_cast<int16_t*>(w);
    voice(4, w);
    _PSGCH& ch = _psg.ch[4];
    ch.keyOn = 0;
    ch.env2 = 4;
    // A count equal to env2 means the release is over, so the level is 0 and count stays at 4.
    ch.count = 4;
    ch.toneT = 1;
    ch.toneK = 8;
    ch.pdown = 2;
    _psg.wav[4] = 60;
    EXPECT_EQ(render(3), std::vector<int16_t>(3, 0));
    EXPECT_EQ(_psg.wav[4], 0);
    EXPECT_EQ(ch.cur, 3u);  // 0 -> 2 -> 4 % 3 + 2 = 3
    // The third sample completes pdown + 1 = 3, taking key 8 to 7 and loading TONE2[7], even
    // though nothing is heard.
    EXPECT_EQ(ch.toneK, 7);
    EXPECT_EQ(ch.tone, TONE2[7]);
    EXPECT_EQ(ch.count, 4u);
}

TEST_F(Tones, KeyOnOfANullEntryStaysSilentUntilAWaveformIsPicked)
{
    TONE1[4] = const_cast<int16_t*>(kFlat100);
    // Entry 3 is left null, so the first key on keeps the channel silent for two samples until the
    // second picks entry 4.
    _NOTE score[] = {ev(NOTE_VOL, 0, 1), keyon(0, 0, 3), rest(2), keyon(0, 0, 4), rest(9), rest(0)};
    _psg.notes = score;
    _psg.waitTime = 0;
    EXPECT_EQ(render(4), (std::vector<int16_t>{0, 0, 100, 100}));
}

// A waveform whose length entry is 0 or negative holds that entry alone.
TEST_F(Tones, NonPositiveWaveformLengthsReadNothingAndSoundNothing)
{
    for (int16_t length : {int16_t(0), int16_t(-1), int16_t(-32768)}) {
        SCOPED_TRACE(length);
        // A single-entry allocation puts a read of any sample outside the heap block. It is freed
        // after each pass, and the inner loop repoints every channel before the next render.
        std::unique_ptr<int16_t[]> wave(new int16_t[1]{length});
        // At the highest gain, even a stray sample of 1 would clip to 32767 and show.
        _psg.mvol = 65535;
        for (_PSGCH& ch : _psg.ch) {
            ch.tone = wave.get();
            ch.vol = 255;
            ch.keyOn = 1;
            ch.cur = 7;
        }
        EXPECT_EQ(render(32), std::vector<int16_t>(32, 0));
    }
}
