// SPDX-License-Identifier: Zlib
// The next beat and the next bar of a score compiled with #beats, against the
// onsets the render sounds: through tempo changes at whole and fractional
// samples, time signature changes, and pass after pass of the loop; with an
// audio thread rendering while the game asks (ThreadSanitizer's stage runs
// it).
#include "mml.h"
#include "zekhost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using Samples = std::vector<int16_t>;

// Only a bar's first beat sounds, then only every beat, on noise, which is
// never 0 while it sounds (a tone's wave may begin at 0): an onset is a
// sample that is not 0 after one that is. Tempo 110 and 133 put beats between samples.
constexpr const char* kBars = R"(#beats
#tones noise square triangle saw
#meter 3/4
A t100 l4 o4 c r r | c r r | t110 c r r | L c r r | c8 r8 t133 r4 r |
#meter 2/4
A c r | c8 r8 t120 r4 | c r |
#meter 6/8
A c8 r8 r8 r4. |
)";
constexpr const char* kBeats = R"(#beats
#tones noise square triangle saw
#meter 3/4
A t100 l8 o4 cr cr cr | cr cr cr | t110 cr cr cr | L cr cr cr | cr t133 cr cr |
#meter 2/4
A cr cr | cr t120 cr | cr cr |
#meter 6/8
A l16 cr cr cr cr cr cr |
)";

std::vector<_NOTE> compiled(const char* text)
{
    const zek::mml::Score s = zek::mml::compile(text);
    EXPECT_TRUE(s.errors.empty()) << (s.errors.empty() ? "" : s.errors[0].message);
    return s.notes;
}

std::vector<uint64_t> onsets(const Samples& out)
{
    std::vector<uint64_t> at;
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] != 0 && (i == 0 || out[i - 1] == 0)) at.push_back(i);
    return at;
}

struct Rng {
    uint32_t s;
    uint32_t below(uint32_t n)
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s % n;
    }
};

class HostBeats : public testing::Test {
protected:
    void SetUp() override
    {
        zek_tones_fill();
        zek_host_reset();
    }
};

// Three passes and more of the loop in buffers of random sizes; after each,
// the answers must be the first onset at the clock or after it.
TEST_F(HostBeats, NextBarAndBeatAreTheOnsetsTheRenderSounds)
{
    for (const bool bar : {true, false}) {
        SCOPED_TRACE(bar ? "bars" : "beats");
        zek_host_reset();
        const std::vector<_NOTE> notes = compiled(bar ? kBars : kBeats);
        EXPECT_EQ(zek_host_next_bar(), 0u);  // no score yet
        ASSERT_TRUE(zek_host_score(notes.data(), ZEK_START_MVOL));
        constexpr size_t kTotal = 22050 * 20;
        Samples out(kTotal);
        std::vector<std::pair<uint64_t, uint64_t>> asked;  // the clock, the answer
        Rng rng{bar ? 7u : 11u};
        for (size_t done = 0; done < kTotal;) {
            const size_t n = std::min<size_t>(1 + rng.below(900), kTotal - done);
            zek_host_render(reinterpret_cast<uint8_t*>(out.data() + done), 2 * n);
            done += n;
            asked.emplace_back(zek_host_game_samples(), bar ? zek_host_next_bar() : zek_host_next_beat());
        }
        const std::vector<uint64_t> heard = onsets(out);
        ASSERT_GT(heard.size(), 10u);
        size_t checked = 0;
        for (const auto& [clock, answer] : asked) {
            const auto first = std::lower_bound(heard.begin(), heard.end(), clock);
            if (first == heard.end()) break;
            ASSERT_EQ(answer, *first) << "asked at " << clock;
            ++checked;
        }
        EXPECT_GT(checked, asked.size() / 2);
    }
}

TEST_F(HostBeats, NoMapNoScoreOrAStoppedScoreAnswerZero)
{
    std::vector<_NOTE> plain = compiled(kBars);
    for (_NOTE& n : plain)  // a plain mark each: the same score without its map
        if (n.type == NOTE_NOP && n.op1 == ZEK_BEATS_MARK) n.op1 = 0;
    int16_t buf[256];
    ASSERT_TRUE(zek_host_score(plain.data(), ZEK_START_MVOL));
    zek_host_render(reinterpret_cast<uint8_t*>(buf), sizeof buf);
    EXPECT_TRUE(zek_host_score_playing());
    EXPECT_EQ(zek_host_next_bar(), 0u);
    EXPECT_EQ(zek_host_next_beat(), 0u);
    const std::vector<_NOTE> mapped = compiled(kBars);
    ASSERT_TRUE(zek_host_score(mapped.data(), ZEK_START_MVOL));
    zek_host_render(reinterpret_cast<uint8_t*>(buf), sizeof buf);
    const uint64_t start = zek_host_game_samples() - zek_host_score_samples();
    EXPECT_EQ(zek_host_next_bar(), start + 13230u * 3);  // the second bar: 3 beats at tempo 100
    EXPECT_EQ(zek_host_next_beat(), start + 13230u);
    ASSERT_TRUE(zek_host_score(nullptr, 0));
    zek_host_render(reinterpret_cast<uint8_t*>(buf), sizeof buf);
    EXPECT_EQ(zek_host_next_bar(), 0u);
}

// The game asks while an audio thread renders: every answer is a bar's
// onset in the offline render of the same score.
TEST_F(HostBeats, AnswersWhileTheAudioThreadRendersAreBarOnsets)
{
    const std::vector<_NOTE> notes = compiled(kBars);
    constexpr size_t kTotal = 22050 * 12, kBuffer = 441;
    ASSERT_TRUE(zek_host_score(notes.data(), ZEK_START_MVOL));
    Samples offline(kTotal + 22050 * 4);
    zek_host_render(reinterpret_cast<uint8_t*>(offline.data()), 2 * offline.size());
    const std::vector<uint64_t> heard = onsets(offline);

    zek_host_reset();
    ASSERT_TRUE(zek_host_score(notes.data(), ZEK_START_MVOL));
    std::atomic<bool> over{false};
    std::thread audio([&] {
        Samples buf(kBuffer);
        for (size_t done = 0; done < kTotal; done += kBuffer)
            zek_host_render(reinterpret_cast<uint8_t*>(buf.data()), 2 * kBuffer);
        over.store(true);
    });
    std::vector<uint64_t> answers;
    while (!over.load()) {
        const uint64_t before = zek_host_game_samples();
        const uint64_t bar = zek_host_next_bar();
        if (bar == 0) continue;  // before the first render
        EXPECT_GE(bar, before);
        answers.push_back(bar);
    }
    audio.join();
    ASSERT_FALSE(answers.empty());
    for (uint64_t a : answers) ASSERT_TRUE(std::binary_search(heard.begin(), heard.end(), a)) << a;
}

TEST(Beats, MapErrors)
{
    std::string many = "#beats\nA l4 o4";  // 7 characters, then 7 for each change on its beat
    for (int k = 0; k <= ZEK_BEATS_MAX; ++k) many += k % 2 ? " t120 c" : " t100 c";
    const struct {
        std::string text, error;
    } kCases[] = {
        {"#beats\nA t100 c8 t120 c4.", "2:11: this tempo change falls between two beats, where #beats cannot map it: "
                                       "put it on a beat of the time signature"},
        {"#beats\nA c8 L c4.", "2:6: L falls between two beats, where #beats cannot map it: put it on a beat of the "
                               "time signature"},
        {"#beats on\nA c", "1:8: #beats takes nothing after it: #beats"},
        {many, "2:" + std::to_string(9 + 7 * ZEK_BEATS_MAX) +
                   ": #beats maps at most 64 tempos and time signatures, "
                   "L included: this one is past them"},
    };
    for (const auto& c : kCases) {
        const zek::mml::Score s = zek::mml::compile(c.text);
        ASSERT_FALSE(s.errors.empty()) << c.text;
        EXPECT_EQ(std::to_string(s.errors[0].line) + ":" + std::to_string(s.errors[0].col) + ": " + s.errors[0].message,
                  c.error);
    }
}

}  // namespace
