// SPDX-License-Identifier: Zlib
// zek::host's time: a timed request lands on its sample whatever the buffer
// sizes, loops restart on the sample after their last, the game clock stands
// while paused and the score's position counts only what the score played.
#include "zekhost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

using Samples = std::vector<int16_t>;

// Effect data: the samples given, little-endian.
std::vector<uint8_t> effect(const std::vector<int16_t>& s)
{
    std::vector<uint8_t> d;
    for (int16_t v : s) d.insert(d.end(), {uint8_t(v), uint8_t(uint16_t(v) >> 8)});
    return d;
}

std::vector<uint8_t> ramp(int n, int16_t from, int16_t step)
{
    std::vector<int16_t> s;
    for (int i = 0; i < n; ++i) s.push_back(int16_t(from + i * step));
    return effect(s);
}

// Renders total samples through buffers of the sizes next() gives.
Samples renderIn(size_t total, const std::function<size_t()>& next)
{
    Samples out(total);
    for (size_t done = 0; done < total;) {
        const size_t n = std::min(next(), total - done);
        zek_host_render(reinterpret_cast<uint8_t*>(out.data() + done), 2 * n);
        done += n;
    }
    return out;
}

Samples render(size_t n)
{
    return renderIn(n, [n] { return n; });
}

class HostTime : public testing::Test {
protected:
    void SetUp() override
    {
        zek_tones_fill();
        zek_host_reset();
    }
};

// One schedule of every kind of timed request, posted before the first
// buffer, in buffers of many sizes: the same samples each time. The fade
// reaches volume 0 inside a buffer and the volume comes back later, where the
// score must stand as it stood at that sample.
TEST_F(HostTime, AnyBufferSizeGivesTheSameOutput)
{
    const std::vector<uint8_t> a = ramp(700, 100, 3), b = ramp(333, -2000, 7), tick = ramp(37, 500, 11);
    std::vector<_NOTE> song = {{NOTE_WAIT, 0, 0, 0, 2000}};  // the effects alone first
    for (uint8_t c = 0; c < 3; ++c)
        song.insert(song.end(), {{NOTE_VOL, c, 0, 0, 9}, {NOTE_ENV1, c, 0, 0, 400}, {NOTE_ENV2, c, 0, 0, 900}});
    for (uint8_t k = 0; k < 8; ++k)
        song.insert(song.end(), {{NOTE_KEYON, uint8_t(k % 3), uint8_t(k % 4), uint8_t(30 + 3 * k), 0},
                                 {NOTE_WAIT, 0, 0, 0, 1301u + 17u * k},
                                 {NOTE_KEYOFF, uint8_t(k % 3), 0, 0, 0}});
    song.insert(song.begin() + 10 + 3 * 3, {NOTE_MVOL, 0, 0, 0, 2});  // during the fade: 0 comes sooner
    song.insert(song.end(), {{NOTE_WAIT, 0, 0, 0, 777}, {NOTE_JUMP, 0, 0, 0, 9}, {NOTE_WAIT, 0, 0, 0, 0}});
    const std::vector<_NOTE> second = {{NOTE_VOL, 4, 0, 0, 12}, {NOTE_KEYON, 4, 2, 50, 0}, {NOTE_WAIT, 0, 0, 0, 0}};

    auto schedule = [&] {
        zek_host_reset();
        ASSERT_TRUE(zek_host_load(0, a.data(), uint32_t(a.size())));
        ASSERT_TRUE(zek_host_load(2, tick.data(), uint32_t(tick.size())));
        ASSERT_TRUE(zek_host_score(song.data(), ZEK_START_MVOL));
        ASSERT_TRUE(zek_host_start_at(0, 1234));
        ASSERT_TRUE(zek_host_load_at(1, b.data(), uint32_t(b.size()), 2001));
        ASSERT_TRUE(zek_host_start_at(1, 2001));
        ASSERT_TRUE(zek_host_start_at(0, 2345));  // a restart while it plays
        ASSERT_TRUE(zek_host_loop_at(2, true, 3000));
        ASSERT_TRUE(zek_host_start_at(2, 3001));
        ASSERT_TRUE(zek_host_stop_at(1, 2200));
        ASSERT_TRUE(zek_host_mvol_at(7, 4099));
        ASSERT_TRUE(zek_host_fade_at(3000, 5003));  // reaches 0 near 8000
        ASSERT_TRUE(zek_host_mvol_at(ZEK_START_MVOL, 11111));
        ASSERT_TRUE(zek_host_loop_at(2, false, 4500));  // before the fade, which it would cut finer
        ASSERT_TRUE(zek_host_mute_at(true, 13000));
        ASSERT_TRUE(zek_host_start_at(0, 13100));  // held by the mute until it ends
        ASSERT_TRUE(zek_host_mute_at(false, 13501));
        ASSERT_TRUE(zek_host_score_at(second.data(), 10, 15000));
        ASSERT_TRUE(zek_host_pause_at(true, 17777));
    };
    constexpr size_t kTotal = 20000;
    schedule();
    const Samples one = renderIn(kTotal, [] { return 1; });
    EXPECT_EQ(one[1233], 0);
    EXPECT_EQ(one[1234], 100);  // the effect's first sample, alone
    EXPECT_EQ(one[9000], 0);    // faded out
    EXPECT_NE(one[12500], 0);   // and playing again
    EXPECT_EQ(Samples(one.begin() + 17777, one.end()), Samples(kTotal - 17777, 0));
    EXPECT_EQ(zek_host_game_samples(), 17777u);

    uint32_t seed = 99;
    const std::pair<const char*, std::function<size_t()>> sizes[] = {
        {"64", [] { return 64; }},
        {"192", [] { return 192; }},
        {"4096", [] { return 4096; }},
        {"random, 0 to 5000",
         [&seed] {
             seed = seed * 1103515245u + 12345u;
             return size_t(seed >> 8) % 5001;
         }},
    };
    for (const auto& [name, next] : sizes) {
        SCOPED_TRACE(name);
        schedule();
        const Samples s = renderIn(kTotal, next);
        ASSERT_EQ(s.size(), one.size());
        for (size_t i = 0; i < kTotal; ++i) ASSERT_EQ(s[i], one[i]) << "sample " << i;
    }
}

// A looping effect plays its samples again and again without a gap, across
// any buffer boundary; turned off it ends with the pass it plays; stopped it
// is silent, and started again it loops again.
TEST_F(HostTime, LoopsRestartOnTheSampleAfterTheirLast)
{
    const std::vector<uint8_t> three = effect({1, 2, 3});
    ASSERT_TRUE(zek_host_load(5, three.data(), uint32_t(three.size())));
    ASSERT_TRUE(zek_host_loop(5, true));
    ASSERT_TRUE(zek_host_start(5));
    size_t i = 0;
    const size_t sizes[] = {1, 2, 3, 4, 7, 64};
    const Samples s = renderIn(300, [&] { return sizes[i++ % 6]; });
    for (size_t k = 0; k < s.size(); ++k) ASSERT_EQ(s[k], int16_t(1 + k % 3)) << k;
    EXPECT_TRUE(zek_host_playing(5));
    EXPECT_EQ(zek_host_started(), 100u);  // every pass a start

    render(1);  // the next pass begins
    ASSERT_TRUE(zek_host_loop(5, false));
    EXPECT_EQ(render(4), (Samples{2, 3, 0, 0}));
    EXPECT_FALSE(zek_host_playing(5));

    ASSERT_TRUE(zek_host_loop(5, true));
    ASSERT_TRUE(zek_host_start(5));
    EXPECT_EQ(render(4), (Samples{1, 2, 3, 1}));
    ASSERT_TRUE(zek_host_stop(5));
    EXPECT_EQ(render(4), Samples(4, 0));
    ASSERT_TRUE(zek_host_start(5));
    EXPECT_EQ(render(4), (Samples{1, 2, 3, 1}));

    // Paused, it stands, and goes on where it stood.
    ASSERT_TRUE(zek_host_pause(true));
    EXPECT_EQ(render(5), Samples(5, 0));
    ASSERT_TRUE(zek_host_pause(false));
    EXPECT_EQ(render(4), (Samples{2, 3, 1, 2}));
}

// The game clock stands while paused, so a timed request posted before a
// pause lands as far after it as it was meant to; the score's position
// counts only what the score played.
TEST_F(HostTime, TheGameClockAndTheScorePositionStandWhilePaused)
{
    const std::vector<uint8_t> tick = effect(std::vector<int16_t>(10, 700));
    const std::vector<_NOTE> rests = {
        {NOTE_NOP, 0, 0, 0, 0}, {NOTE_WAIT, 0, 0, 0, 500}, {NOTE_JUMP, 0, 0, 0, 0}, {NOTE_WAIT, 0, 0, 0, 0}};
    ASSERT_TRUE(zek_host_load(0, tick.data(), uint32_t(tick.size())));
    ASSERT_TRUE(zek_host_score(rests.data(), ZEK_START_MVOL));
    ASSERT_TRUE(zek_host_start_at(0, 1200));
    render(1000);
    ASSERT_TRUE(zek_host_pause(true));
    EXPECT_EQ(render(500), Samples(500, 0));  // 200 samples past its time: not yet
    EXPECT_FALSE(zek_host_playing(0));
    ASSERT_TRUE(zek_host_pause(false));
    const Samples s = render(300);
    EXPECT_EQ(s[199], 0);
    EXPECT_EQ(s[200], 700);  // at game time 1200
    EXPECT_EQ(zek_host_samples(), 1800u);
    EXPECT_EQ(zek_host_game_samples(), 1300u);
    EXPECT_EQ(zek_host_score_samples(), 1300u);

    struct Case {
        const char* name;
        std::function<void()> set, unset;
        uint64_t game, score;  // what 100 samples add to each
    };
    const Case cases[] = {
        {"muted: the game goes on, the score holds", [] { zek_host_mute(true); }, [] { zek_host_mute(false); }, 100, 0},
        {"at volume 0: the score holds", [] { zek_host_mvol(0); }, [] { zek_host_mvol(ZEK_START_MVOL); }, 100, 0},
        {"paused: both stand", [] { zek_host_pause(true); }, [] { zek_host_pause(false); }, 0, 0},
        {"playing", [] {}, [] {}, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t game = zek_host_game_samples(), score = zek_host_score_samples();
        c.set();
        render(100);
        EXPECT_EQ(zek_host_game_samples() - game, c.game);
        EXPECT_EQ(zek_host_score_samples() - score, c.score);
        c.unset();
    }

    // A new score counts from 0; a score that ends stops the count with its buffer.
    const std::vector<_NOTE> brief = {{NOTE_WAIT, 0, 0, 0, 50}, {NOTE_WAIT, 0, 0, 0, 0}};
    ASSERT_TRUE(zek_host_score(brief.data(), ZEK_START_MVOL));
    render(80);
    EXPECT_EQ(zek_host_score_samples(), 80u);
    render(80);
    EXPECT_EQ(zek_host_score_samples(), 80u);
}

}  // namespace
