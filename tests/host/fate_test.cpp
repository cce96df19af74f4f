// SPDX-License-Identifier: Zlib
// What becomes of a request: applied or dropped, and the memory rule of
// zekhost.h followed word for word in each case, on memory from malloc that
// is freed as the rule allows (a sanitizer reports any read after that); why
// a request is refused; request numbers across their wrap.
#include "zekhost.h"
#include "zekhost_testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Samples = std::vector<int16_t>;

Samples render(size_t samples)
{
    Samples s(samples);
    zek_host_render(reinterpret_cast<uint8_t*>(s.data()), 2 * samples);
    return s;
}

// 100 samples of one value, in memory of its own.
uint8_t* newEffect(int16_t value)
{
    auto* d = static_cast<uint8_t*>(std::malloc(200));
    for (int i = 0; i < 100; ++i) {
        d[2 * i] = uint8_t(value);
        d[2 * i + 1] = uint8_t(uint16_t(value) >> 8);
    }
    return d;
}

// A score that reads its records again every 40 samples.
_NOTE* newScore()
{
    auto* s = static_cast<_NOTE*>(std::malloc(4 * sizeof(_NOTE)));
    s[0] = {NOTE_NOP, 0, 0, 0, 0};
    s[1] = {NOTE_WAIT, 0, 0, 0, 40};
    s[2] = {NOTE_JUMP, 0, 0, 0, 0};
    s[3] = {NOTE_WAIT, 0, 0, 0, 0};
    return s;
}

TEST(HostFate, TheMemoryRuleFollowedWordForWordIsSafe)
{
    zek_tones_fill();
    enum Op { kLoad, kLoadAt, kScore, kScoreAt, kStopScore, kCancel, kRender };
    struct Case {
        const char* name;
        std::vector<Op> ops;  // kLoad .. kStopScore hand over new data as request n; kRender: 100 samples
        bool applied;
    };
    const Case cases[] = {
        {"a load, applied", {kLoad, kRender}, true},
        {"a timed load, applied at its time", {kLoadAt, kRender, kRender}, true},
        {"a timed load, cancelled while it waits", {kLoadAt, kCancel, kRender}, false},
        {"a timed load, cancelled in the render it is due", {kLoadAt, kRender, kCancel, kRender}, false},
        {"a timed load, cancelled once applied", {kLoadAt, kRender, kRender, kCancel, kRender}, true},
        {"a score, applied", {kScore, kRender}, true},
        {"a stop of the score, applied", {kStopScore, kRender}, true},
        {"a timed score, cancelled while it waits", {kScoreAt, kRender, kCancel, kRender}, false},
        {"a timed score, applied at its time", {kScoreAt, kRender, kRender}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zek_host_reset();
        // What the slot and the score player hold: the game's, in use.
        uint8_t* slotData = newEffect(1000);
        _NOTE* score = newScore();
        ASSERT_TRUE(zek_host_load(0, slotData, 200));
        ASSERT_TRUE(zek_host_score(score, ZEK_START_MVOL));
        render(10);

        uint8_t* newData = nullptr;
        _NOTE* newNotes = nullptr;
        uint32_t n = 0;
        for (Op op : c.ops) {
            switch (op) {
            case kLoad: ASSERT_TRUE(zek_host_load(0, newData = newEffect(2000), 200)); break;
            case kLoadAt: ASSERT_TRUE(zek_host_load_at(0, newData = newEffect(2000), 200, 150)); break;
            case kScore: ASSERT_TRUE(zek_host_score(newNotes = newScore(), ZEK_START_MVOL)); break;
            case kScoreAt: ASSERT_TRUE(zek_host_score_at(newNotes = newScore(), ZEK_START_MVOL, 150)); break;
            case kStopScore: ASSERT_TRUE(zek_host_score(nullptr, 0)); break;
            case kCancel: ASSERT_TRUE(zek_host_cancel(n)); break;
            case kRender: render(100); break;
            }
            if (op <= kStopScore) n = zek_host_posted();
        }
        ASSERT_TRUE(zek_host_done(n));
        EXPECT_EQ(zek_host_applied(n), c.applied);
        // The rule: applied, what was there goes; dropped, its own data goes.
        const bool load = newData != nullptr;
        if (zek_host_applied(n)) {
            if (load) std::swap(slotData, newData);
            if (!load) std::swap(score, newNotes);
        }
        std::free(newData);
        std::free(newNotes);

        ASSERT_TRUE(zek_host_start(0));
        EXPECT_EQ(render(300)[0], c.applied && load ? 2000 : 1000);  // and the score reads its records
        zek_host_reset();                                            // after which nothing is in use
        std::free(slotData);
        std::free(score);
    }
}

TEST(HostFate, ARefusalSaysWhy)
{
    zek_host_reset();
    const uint8_t two[2] = {};
    struct Case {
        const char* name;
        bool (*post)(const uint8_t*);
        int why;
    };
    const Case cases[] = {
        {"a start", [](const uint8_t*) { return zek_host_start(3); }, 0},
        {"a slot out of range", [](const uint8_t*) { return zek_host_stop(-1); }, ZEK_HOST_BAD_ARGUMENT},
        {"then a post", [](const uint8_t*) { return zek_host_mvol(3); }, 0},
        {"an odd size", [](const uint8_t* d) { return zek_host_load_at(0, d, 1, 5); }, ZEK_HOST_BAD_ARGUMENT},
        {"a loop of slot 256", [](const uint8_t*) { return zek_host_loop(ZEK_SLOTS, true); }, ZEK_HOST_BAD_ARGUMENT},
        {"NULL with a size", [](const uint8_t*) { return zek_host_load(0, nullptr, 2); }, ZEK_HOST_BAD_ARGUMENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.post(two), c.why == 0);
        EXPECT_EQ(zek_host_last_refusal(), c.why);
    }
    while (zek_host_start_at(0, 10)) {
    }
    EXPECT_EQ(zek_host_last_refusal(), ZEK_HOST_FULL);  // the timed list
    EXPECT_TRUE(zek_host_start(0));
    while (zek_host_start(0)) {
    }
    EXPECT_EQ(zek_host_last_refusal(), ZEK_HOST_FULL);  // the queue
    EXPECT_FALSE(zek_host_stop(ZEK_SLOTS));
    EXPECT_EQ(zek_host_last_refusal(), ZEK_HOST_BAD_ARGUMENT);  // checked first
}

// Request numbers pass 2^32 and go on from 0: what is taken up is done, and a
// tie in time goes in posting order, across the wrap.
TEST(HostFate, RequestNumbersWrapAround)
{
    const std::vector<uint8_t> a(200, 3);
    zek_host_reset_numbered(UINT32_MAX - 2);
    ASSERT_TRUE(zek_host_load(0, a.data(), 200));  // UINT32_MAX - 1
    const uint32_t load = zek_host_posted();
    ASSERT_TRUE(zek_host_start_at(0, 50));  // UINT32_MAX
    const uint32_t start = zek_host_posted();
    ASSERT_TRUE(zek_host_stop_at(0, 50));   // 0: after the start
    ASSERT_TRUE(zek_host_start_at(0, 80));  // 1
    const uint32_t late = zek_host_posted();
    ASSERT_TRUE(zek_host_cancel(late));  // 2
    ASSERT_EQ(zek_host_posted(), 2u);
    EXPECT_FALSE(zek_host_done(start));
    const Samples s = render(100);
    EXPECT_EQ(s[50], 0);  // stopped at once
    EXPECT_EQ(s[99], 0);
    EXPECT_TRUE(zek_host_done(load));
    EXPECT_TRUE(zek_host_done(start));
    EXPECT_TRUE(zek_host_applied(start));
    EXPECT_TRUE(zek_host_done(late));
    EXPECT_FALSE(zek_host_applied(late));
    EXPECT_FALSE(zek_host_done(3));
    for (int i = 0; i < ZEK_HOST_TIMED; ++i) ASSERT_TRUE(zek_host_start_at(0, 1000)) << i;  // the counts wrapped too
    EXPECT_FALSE(zek_host_start_at(0, 1000));
}

}  // namespace
