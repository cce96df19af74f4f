// SPDX-License-Identifier: Zlib
// zek::host on one thread: what the requests between two buffers do to the
// next one, the queues' capacity and the requests refused, timed requests and
// their order, cancels, what is published, and when handed-over memory may go.
#include "zekhost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Samples = std::vector<int16_t>;

// Effect data: n samples of one value, little-endian.
std::vector<uint8_t> effect(size_t n, int16_t value)
{
    std::vector<uint8_t> d(2 * n);
    for (size_t i = 0; i < n; ++i) {
        d[2 * i] = uint8_t(value);
        d[2 * i + 1] = uint8_t(uint16_t(value) >> 8);
    }
    return d;
}

Samples render(size_t samples)
{
    Samples s(samples);
    zek_host_render(reinterpret_cast<uint8_t*>(s.data()), 2 * samples);
    return s;
}

class Host : public testing::Test {
protected:
    void SetUp() override
    {
        zek_host_reset();
        std::memset(TONE1, 0, sizeof TONE1);
        std::memset(TONE2, 0, sizeof TONE2);
        std::memset(TONE3, 0, sizeof TONE3);
        std::memset(TONE4, 0, sizeof TONE4);
    }
    const std::vector<uint8_t> a = effect(100, 1000);
    const std::vector<uint8_t> b = effect(100, 2000);
};

TEST_F(Host, RequestsBetweenTwoBuffersActInOrderOnTheNextOne)
{
    enum Op { kStart, kStop, kLoadB };
    struct Case {
        const char* name;
        std::vector<Op> ops;
        int16_t first;     // first sample of the next buffer
        uint32_t started;  // starts the engine took up
    };
    const Case cases[] = {
        {"start", {kStart}, 1000, 1},
        {"start, stop: the stop drops the pending start", {kStart, kStop}, 0, 0},
        {"stop, start", {kStop, kStart}, 1000, 1},
        {"start twice: one start", {kStart, kStart}, 1000, 1},
        {"start, reload: the reload stops the slot", {kStart, kLoadB}, 0, 0},
        {"reload, start: the new data plays", {kLoadB, kStart}, 2000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zek_host_reset();
        ASSERT_TRUE(zek_host_load(7, a.data(), uint32_t(a.size())));
        render(10);
        for (Op op : c.ops)
            ASSERT_TRUE(op == kStart  ? zek_host_start(7)
                        : op == kStop ? zek_host_stop(7)
                                      : zek_host_load(7, b.data(), uint32_t(b.size())));
        const Samples s = render(64);
        EXPECT_EQ(s[0], c.first);
        EXPECT_EQ(s[63], c.first);
        EXPECT_EQ(zek_host_started(), c.started);
        EXPECT_EQ(zek_host_playing(7), c.first != 0);
    }
}

// The engine reads a slot's flag and later tells the host that the effect
// ended; nothing can change the flag in between, since requests are applied
// only between two buffers. A start posted while the effect plays its last
// stretch restarts it in the next buffer, from its first sample.
TEST_F(Host, StartsWhileAnEffectEndsOrPlaysRestartItNextBuffer)
{
    const std::vector<uint8_t> ramp = [] {
        std::vector<uint8_t> d;
        for (int v = 1; v <= 100; ++v) d.insert(d.end(), {uint8_t(v), 0});
        return d;
    }();
    ASSERT_TRUE(zek_host_load(0, ramp.data(), uint32_t(ramp.size())));
    ASSERT_TRUE(zek_host_start(0));
    EXPECT_EQ(render(60)[0], 1);
    ASSERT_TRUE(zek_host_start(0));  // restart while it plays
    EXPECT_EQ(render(100)[0], 1);    // ... and it ends exactly at the buffer's end
    EXPECT_FALSE(zek_host_playing(0));
    ASSERT_TRUE(zek_host_start(0));
    const Samples s = render(150);
    EXPECT_EQ(s[0], 1);
    EXPECT_EQ(s[99], 100);
    EXPECT_EQ(s[100], 0);
    EXPECT_EQ(zek_host_started(), 3u);
}

TEST_F(Host, QueuesTakeTheirCapacityThenRefuseAtOnce)
{
    for (int i = 0; i < ZEK_HOST_QUEUE; ++i) ASSERT_TRUE(zek_host_start(i % ZEK_SLOTS)) << i;
    EXPECT_FALSE(zek_host_start(0));
    EXPECT_FALSE(zek_host_mvol(3));
    EXPECT_EQ(zek_host_posted(), uint32_t(ZEK_HOST_QUEUE));
    EXPECT_FALSE(zek_host_done(1));
    EXPECT_TRUE(zek_host_done(0));

    render(4);
    EXPECT_EQ(zek_host_taken(), uint32_t(ZEK_HOST_QUEUE));
    EXPECT_TRUE(zek_host_done(zek_host_posted()));
    EXPECT_EQ(zek_host_started(), 256u);  // four starts of each slot before one buffer: one each

    // The timed list: full once ZEK_HOST_TIMED wait, for timed requests only;
    // each one applied or dropped makes room again after its render.
    for (int i = 0; i < ZEK_HOST_TIMED; ++i) ASSERT_TRUE(zek_host_start_at(i, 100 + 2 * uint64_t(i))) << i;
    const uint32_t first = zek_host_posted() - ZEK_HOST_TIMED + 1;
    EXPECT_FALSE(zek_host_mvol_at(3, 0));
    EXPECT_TRUE(zek_host_mvol(3));
    render(96);  // samples 4 to 99: none due yet
    EXPECT_FALSE(zek_host_stop_at(0, 1000));
    EXPECT_TRUE(zek_host_cancel(first + 5));
    render(1);
    EXPECT_TRUE(zek_host_stop_at(0, 1000));  // the start at 100 applied, the one at 110 dropped
    EXPECT_TRUE(zek_host_stop_at(1, 1000));
    EXPECT_FALSE(zek_host_stop_at(2, 1000));
}

// Every request the header calls out of range is refused and posts nothing.
TEST_F(Host, RequestsOutOfRangeAreRefused)
{
    const uint8_t two[2] = {1, 2};
    struct Case {
        const char* name;
        bool (*post)(const uint8_t*);
    };
    const Case cases[] = {
        {"load of slot -1", [](const uint8_t* d) { return zek_host_load(-1, d, 2); }},
        {"load of slot 256", [](const uint8_t* d) { return zek_host_load(ZEK_SLOTS, d, 2); }},
        {"load of an odd size", [](const uint8_t* d) { return zek_host_load(0, d, 1); }},
        {"load of NULL with a size", [](const uint8_t*) { return zek_host_load(0, nullptr, 2); }},
        {"start of slot -1", [](const uint8_t*) { return zek_host_start(-1); }},
        {"stop of slot 256", [](const uint8_t*) { return zek_host_stop(ZEK_SLOTS); }},
        {"timed load of an odd size", [](const uint8_t* d) { return zek_host_load_at(0, d, 3, 10); }},
        {"timed load of NULL with a size", [](const uint8_t*) { return zek_host_load_at(0, nullptr, 2, 10); }},
        {"timed start of slot 256", [](const uint8_t*) { return zek_host_start_at(ZEK_SLOTS, 10); }},
        {"timed stop of slot -1", [](const uint8_t*) { return zek_host_stop_at(-1, 10); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.post(two));
        EXPECT_EQ(zek_host_posted(), 0u);
    }
    // The edges that are in range.
    EXPECT_TRUE(zek_host_load(0, nullptr, 0));
    EXPECT_TRUE(zek_host_load(ZEK_SLOTS - 1, two, 2));
    EXPECT_TRUE(zek_host_start_at(ZEK_SLOTS - 1, 0));
    EXPECT_EQ(zek_host_posted(), 3u);
}

TEST_F(Host, TimedRequestsLandOnTheirSampleAndHoldNothingBack)
{
    ASSERT_TRUE(zek_host_load(0, a.data(), uint32_t(a.size())));
    ASSERT_TRUE(zek_host_load(1, b.data(), uint32_t(b.size())));
    ASSERT_TRUE(zek_host_start_at(0, 250));
    const uint32_t timed = zek_host_posted();
    ASSERT_TRUE(zek_host_start(1));  // untimed, behind a timed one: at once
    ASSERT_TRUE(zek_host_load(2, b.data(), uint32_t(b.size())));
    const uint32_t untimed = zek_host_posted();
    EXPECT_EQ(render(100)[0], 2000);
    EXPECT_TRUE(zek_host_done(untimed));
    EXPECT_FALSE(zek_host_done(timed));
    EXPECT_FALSE(zek_host_playing(0));  // a timed start shows once applied
    EXPECT_EQ(render(100)[0], 0);
    EXPECT_FALSE(zek_host_done(timed));
    const Samples s = render(100);  // from 200: the start lands on sample 250
    EXPECT_EQ(s[49], 0);
    EXPECT_EQ(s[50], 1000);
    EXPECT_TRUE(zek_host_done(timed));
    EXPECT_EQ(zek_host_samples(), 300u);
}

TEST_F(Host, RequestsDueAtOneRenderGoUntimedFirstThenInTimeOrder)
{
    const std::vector<uint8_t> longer = effect(1000, 1000);
    enum Op { kStart, kStop };
    struct Post {
        Op op;
        int64_t at;  // -1: untimed
    };
    struct Case {
        const char* name;
        std::vector<Post> posts;     // before the render that begins at 0
        std::vector<int16_t> heard;  // first sample of the renders that begin at 0, 100, 200, 300
    };
    const Case cases[] = {
        {"start at 200, stop at 100: in time order", {{kStart, 200}, {kStop, 100}}, {0, 0, 1000, 1000}},
        {"start and stop at 100: the stop drops the start", {{kStart, 100}, {kStop, 100}}, {0, 0, 0, 0}},
        {"stop and start at 100", {{kStop, 100}, {kStart, 100}}, {0, 1000, 1000, 1000}},
        {"start at 100, stop at 200, untimed start", {{kStart, 100}, {kStop, 200}, {kStart, -1}}, {1000, 1000, 0, 0}},
        {"start at 0, then an untimed stop: the untimed first", {{kStart, 0}, {kStop, -1}}, {1000, 1000, 1000, 1000}},
        {"the same at 300, far behind the render", {{kStart, 50}, {kStop, 50}}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zek_host_reset();
        ASSERT_TRUE(zek_host_load(0, longer.data(), uint32_t(longer.size())));
        for (const Post& p : c.posts) {
            const bool start = p.op == kStart;
            ASSERT_TRUE(p.at < 0 ? (start ? zek_host_start(0) : zek_host_stop(0))
                        : start  ? zek_host_start_at(0, uint64_t(p.at))
                                 : zek_host_stop_at(0, uint64_t(p.at)));
        }
        std::vector<int16_t> heard;
        for (int i = 0; i < 4; ++i) heard.push_back(render(100)[0]);
        EXPECT_EQ(heard, c.heard);
    }
}

TEST_F(Host, CancelDropsOnlyWhatStillWaits)
{
    ASSERT_TRUE(zek_host_load(0, a.data(), uint32_t(a.size())));
    ASSERT_TRUE(zek_host_load(1, b.data(), uint32_t(b.size())));
    ASSERT_TRUE(zek_host_start_at(0, 200));
    const uint32_t jingle = zek_host_posted();
    ASSERT_TRUE(zek_host_start_at(1, 200));
    const uint32_t kept = zek_host_posted();
    ASSERT_TRUE(zek_host_start_at(1, 100));
    const uint32_t early = zek_host_posted();
    EXPECT_EQ(render(100)[0], 0);
    ASSERT_TRUE(zek_host_cancel(jingle));
    ASSERT_TRUE(zek_host_cancel(early));  // due at this render, but the cancel is taken up first
    ASSERT_TRUE(zek_host_cancel(1));      // applied long ago: nothing happens
    EXPECT_EQ(render(100)[0], 0);
    EXPECT_TRUE(zek_host_done(jingle));
    EXPECT_TRUE(zek_host_done(early));
    EXPECT_FALSE(zek_host_done(kept));
    EXPECT_EQ(render(100)[0], 2000);
    EXPECT_TRUE(zek_host_done(kept));
    EXPECT_EQ(zek_host_started(), 1u);
}

TEST_F(Host, PublishesWhichSlotsPlay)
{
    const int slots[] = {0, 31, 32, 200, 255};
    const std::vector<uint8_t> longer = effect(300, 1);
    for (int slot : slots) {
        ASSERT_TRUE(zek_host_load(slot, slot == 32 ? longer.data() : a.data(), slot == 32 ? 600 : 200));
        ASSERT_TRUE(zek_host_start(slot));
    }
    EXPECT_EQ(render(150)[0], 4 * 1000 + 1);
    for (int slot = 0; slot < ZEK_SLOTS; ++slot)
        EXPECT_EQ(zek_host_playing(slot), slot == 32) << slot;  // the others ended within the buffer
    EXPECT_FALSE(zek_host_playing(-1));
    EXPECT_FALSE(zek_host_playing(ZEK_SLOTS));
}

TEST_F(Host, ReplacedDataMayBeFreedOnceTheReloadIsApplied)
{
    uint8_t* oldData = static_cast<uint8_t*>(std::malloc(a.size()));
    std::memcpy(oldData, a.data(), a.size());
    ASSERT_TRUE(zek_host_load(3, oldData, uint32_t(a.size())));
    ASSERT_TRUE(zek_host_start(3));
    render(10);

    ASSERT_TRUE(zek_host_load(3, b.data(), uint32_t(b.size())));
    const uint32_t reload = zek_host_posted();
    EXPECT_FALSE(zek_host_done(reload));
    render(10);
    ASSERT_TRUE(zek_host_done(reload));
    std::free(oldData);  // a read of it from here on is a fault the sanitizers report

    ASSERT_TRUE(zek_host_start(3));
    EXPECT_EQ(render(200), [] {
        Samples s(200, 0);
        std::fill(s.begin(), s.begin() + 100, 2000);
        return s;
    }());
}

TEST_F(Host, PauseAndMuteSilenceEverythingAndHoldIt)
{
    ASSERT_TRUE(zek_host_load(0, a.data(), uint32_t(a.size())));
    ASSERT_TRUE(zek_host_start(0));
    EXPECT_EQ(render(40)[39], 1000);
    for (bool mute : {false, true}) {
        SCOPED_TRACE(mute ? "mute" : "pause");
        ASSERT_TRUE(mute ? zek_host_mute(true) : zek_host_pause(true));
        ASSERT_TRUE(zek_host_start(1));  // a start held by the gate, with nothing to play
        EXPECT_EQ(render(50), Samples(50, 0));
        EXPECT_EQ(_eff[0].pos, 80u);  // the effect stands where it was
        EXPECT_TRUE(zek_host_playing(0));
        ASSERT_TRUE(mute ? zek_host_mute(false) : zek_host_pause(false));
        ASSERT_TRUE(zek_host_stop(1));  // the held start never sounds
        EXPECT_EQ(render(10)[0], 1000);
        EXPECT_EQ(_eff[0].pos, 100u);
        ASSERT_TRUE(zek_host_start(0));
        render(40);
    }
    EXPECT_EQ(zek_host_started(), 3u);
    EXPECT_EQ(zek_host_samples(), 40u + 2 * (50 + 10 + 40));
}

TEST_F(Host, ScoreStartsStopsAndFades)
{
    // Channel 0 holds a waveform of one sample, 50, at full level and gain
    // 10: every output sample is 500 times the master volume.
    int16_t wave[] = {1, 50};
    TONE1[0] = wave;
    const _NOTE score[] = {
        {NOTE_VOL, 0, 0, 0, 10}, {NOTE_KEYON, 0, 0, 0, 0}, {NOTE_WAIT, 0, 0, 0, 1u << 30}, {NOTE_WAIT, 0, 0, 0, 0}};
    ASSERT_TRUE(zek_host_score(score, 4));
    EXPECT_EQ(render(500), Samples(500, 2000));
    EXPECT_TRUE(zek_host_score_playing());
    ASSERT_TRUE(zek_host_mvol(2));
    EXPECT_EQ(render(500), Samples(500, 1000));
    ASSERT_TRUE(zek_host_mvol(0));  // stands still at volume 0
    EXPECT_EQ(render(500), Samples(500, 0));
    EXPECT_FALSE(zek_host_score_playing());

    // From volume 4 to 0 in steps of 1000 / 4 samples.
    ASSERT_TRUE(zek_host_score(score, 4));
    render(1);
    ASSERT_TRUE(zek_host_fade(1000));
    EXPECT_EQ(render(990)[989], 500);
    EXPECT_TRUE(zek_host_score_playing());
    render(20);
    EXPECT_FALSE(zek_host_score_playing());

    ASSERT_TRUE(zek_host_score(score, 4));
    EXPECT_EQ(render(10)[0], 2000);
    ASSERT_TRUE(zek_host_score(nullptr, 0));
    EXPECT_EQ(render(10), Samples(10, 0));
    EXPECT_FALSE(zek_host_score_playing());
    EXPECT_EQ(_psg.notes, nullptr);  // the score is not read again and may go
}

// Whatever played before, and however it ended, a new score sounds as it
// does from a fresh engine: the old score's channels do not carry over.
TEST_F(Host, EveryScoreSoundsAsFromAFreshEngine)
{
    zek_tones_fill();
    std::vector<_NOTE> loud;  // all six channels held on, one falling, two releasing slowly
    for (uint8_t c = 0; c < 6; ++c)
        loud.insert(loud.end(), {{NOTE_VOL, c, 0, 0, 15},
                                 {NOTE_ENV1, c, 0, 0, 300},
                                 {NOTE_ENV2, c, 0, 0, 40000},
                                 {NOTE_KEYON, c, uint8_t(c % 4), uint8_t(30 + 5 * c), 0}});
    loud.insert(loud.end(), {{NOTE_PDOWN, 5, 0, 0, 700},
                             {NOTE_WAIT, 0, 0, 0, 2500},
                             {NOTE_KEYOFF, 0, 0, 0, 0},
                             {NOTE_KEYOFF, 3, 0, 0, 0},
                             {NOTE_WAIT, 0, 0, 0, 1u << 20},
                             {NOTE_WAIT, 0, 0, 0, 0}});
    const std::vector<_NOTE> twoChannels = {
        {NOTE_VOL, 0, 0, 0, 12},    {NOTE_KEYON, 0, 0, 40, 0}, {NOTE_VOL, 1, 0, 0, 12},    {NOTE_KEYON, 1, 1, 47, 0},
        {NOTE_WAIT, 0, 0, 0, 3000}, {NOTE_KEYOFF, 1, 0, 0, 0}, {NOTE_WAIT, 0, 0, 0, 3000}, {NOTE_WAIT, 0, 0, 0, 0}};
    const std::vector<_NOTE> rests = {
        {NOTE_WAIT, 0, 0, 0, 11025}, {NOTE_WAIT, 0, 0, 0, 11025}, {NOTE_WAIT, 0, 0, 0, 0}};

    enum Op { kPlayLoud, kPlayNew, kStop, kFade, kPause, kResume, kRender };
    struct History {
        const char* name;
        std::vector<std::pair<Op, uint32_t>> ops;  // kRender: samples, in one buffer
    };
    const History histories[] = {
        {"loud, stopped", {{kPlayLoud, 0}, {kRender, 3000}, {kStop, 0}, {kRender, 500}}},
        {"loud, replaced while it sounds", {{kPlayLoud, 0}, {kRender, 3001}}},
        {"loud, replaced while it fades", {{kPlayLoud, 0}, {kRender, 2000}, {kFade, 9000}, {kRender, 1000}}},
        {"loud, stopped in the gap before the new one", {{kPlayLoud, 0}, {kRender, 777}, {kStop, 0}}},
        {"loud, paused, stopped twice, resumed",
         {{kPlayLoud, 0}, {kRender, 1234}, {kPause, 0}, {kRender, 100}, {kStop, 0}, {kStop, 0}, {kResume, 0}}},
        {"the new one, replaced by itself", {{kPlayNew, 0}, {kRender, 4321}}},
    };

    auto play = [](const std::vector<_NOTE>& score) {
        EXPECT_TRUE(zek_host_score(score.data(), ZEK_START_MVOL));
        Samples out;
        for (int i = 0; i < 16; ++i) {  // buffers of 512
            const Samples s = render(512);
            out.insert(out.end(), s.begin(), s.end());
        }
        return out;
    };
    for (const auto* score : {&twoChannels, &rests}) {
        SCOPED_TRACE(score == &rests ? "rests" : "two channels");
        zek_host_reset();
        const Samples fresh = play(*score);
        EXPECT_EQ(score == &rests, fresh == Samples(fresh.size(), 0));
        for (const History& h : histories) {
            SCOPED_TRACE(h.name);
            zek_host_reset();
            for (const auto& [op, n] : h.ops) {
                switch (op) {
                case kPlayLoud: ASSERT_TRUE(zek_host_score(loud.data(), ZEK_START_MVOL)); break;
                case kPlayNew: ASSERT_TRUE(zek_host_score(score->data(), ZEK_START_MVOL)); break;
                case kStop: ASSERT_TRUE(zek_host_score(nullptr, 0)); break;
                case kFade: ASSERT_TRUE(zek_host_fade(n)); break;
                case kPause: ASSERT_TRUE(zek_host_pause(true)); break;
                case kResume: ASSERT_TRUE(zek_host_pause(false)); break;
                case kRender: render(n); break;
                }
            }
            EXPECT_EQ(play(*score), fresh);
        }
    }
}

// A score plays on the tone sets its first record names; the next score that
// names none plays on the first four again, and a table not made by
// zek_tones_fill is left alone.
TEST_F(Host, ScoresPlayOnTheToneSetsTheyName)
{
    zek_tones_fill();
    int16_t* const square = TONE1[45];
    int16_t* const triangle = TONE2[45];
    const uint32_t named = 4u | 5u << 8 | 1u << 16 | 2u << 24;  // soft, noise, square, triangle
    const std::vector<_NOTE> sets = {
        {NOTE_NOP, ZEK_TONES_MARK, 0, 0, named}, {NOTE_WAIT, 0, 0, 0, 10}, {NOTE_WAIT, 0, 0, 0, 0}};
    const std::vector<_NOTE> plain = {{NOTE_WAIT, 0, 0, 0, 10}, {NOTE_WAIT, 0, 0, 0, 0}};
    const std::vector<_NOTE> wrong = {
        {NOTE_NOP, ZEK_TONES_MARK, 0, 0, (ZEK_TONE_SETS + 1u) | 1u << 8 | 1u << 16 | 1u << 24},
        {NOTE_WAIT, 0, 0, 0, 0}};
    uint8_t read[4] = {};
    EXPECT_TRUE(zek_tones_named(sets.data(), read));
    EXPECT_EQ(std::vector<uint8_t>(read, read + 4), (std::vector<uint8_t>{4, 5, 1, 2}));
    EXPECT_FALSE(zek_tones_named(plain.data(), read));
    EXPECT_FALSE(zek_tones_named(wrong.data(), read));  // a set past the last does not exist

    ASSERT_TRUE(zek_host_score(sets.data(), ZEK_START_MVOL));
    render(1);
    EXPECT_EQ(TONE3[45], square);
    EXPECT_EQ(TONE4[45], triangle);
    EXPECT_NE(TONE2[45], triangle);  // the noise
    EXPECT_EQ(TONE2[45][0], ZEK_NOISE_LENGTH);
    ASSERT_TRUE(zek_host_score(plain.data(), ZEK_START_MVOL));
    render(1);
    EXPECT_EQ(TONE1[45], square);
    EXPECT_EQ(TONE2[45], triangle);

    // A game's own tables stay while its scores name no sets.
    int16_t own[3] = {2, 1, -1};
    TONE1[45] = own;
    ASSERT_TRUE(zek_host_score(plain.data(), ZEK_START_MVOL));
    render(1);
    EXPECT_EQ(TONE1[45], own);
    zek_tones_fill();
}

}  // namespace
