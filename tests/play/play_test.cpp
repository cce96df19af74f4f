// SPDX-License-Identifier: Zlib
// zekplay end to end: what it renders is measured (pitch, effect onset, clip
// count, length), its WAV goes back through zekwav, a text score plays as the
// score file zekmml makes of it, bad input is refused, and live playback
// (where SDL2 is built in) reaches the device as the same bytes.
#include "demo.h"
#include "pitch.h"
#include "synthesize.h"
#include "zekmml.h"
#include "zekplay.h"
#include "zekwav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

template <typename Routine> Outcome run(Routine routine, const char* name, std::vector<std::string> args)
{
    args.insert(args.begin(), name);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = routine(int(args.size()), argv.data());
    std::fflush(stdout);
    Outcome r{status, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
    return r;
}

Outcome zekplayRun(std::vector<std::string> args) { return run(zekplay, "zekplay", std::move(args)); }
Outcome zekmmlRun(std::vector<std::string> args) { return run(zekmml, "zekmml", std::move(args)); }

Bytes readFile(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& p, const Bytes& b)
{
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

void writeText(const fs::path& p, const std::string& text) { writeFile(p, Bytes(text.begin(), text.end())); }

Bytes note(uint8_t type, uint8_t op1 = 0, uint32_t val = 0, uint8_t op2 = 0, uint8_t op3 = 0)
{
    return {type, op1, op2, op3, uint8_t(val), uint8_t(val >> 8), uint8_t(val >> 16), uint8_t(val >> 24)};
}

Bytes score(std::initializer_list<Bytes> records)
{
    Bytes out;
    for (const Bytes& r : records) out.insert(out.end(), r.begin(), r.end());
    return out;
}

Bytes effectFile(const std::vector<int16_t>& samples)
{
    const uint32_t n = uint32_t(samples.size() * 2);
    Bytes b = {'E', 'F', 'F', 0, uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
    for (int16_t s : samples) {
        b.push_back(uint8_t(s));
        b.push_back(uint8_t(uint16_t(s) >> 8));
    }
    return b;
}

// The samples of a WAV that zekplay wrote, after checking its canonical header.
std::vector<int16_t> wavSamples(const fs::path& p)
{
    const Bytes b = readFile(p);
    EXPECT_GE(b.size(), size_t(ZEK_WAV_HEADER));
    if (b.size() < ZEK_WAV_HEADER) return {};
    auto u32 = [&](size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    };
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(u32(4), b.size() - 8);
    EXPECT_EQ(u32(24), uint32_t(ZEK_RATE));
    EXPECT_EQ(u32(28), uint32_t(2 * ZEK_RATE));
    EXPECT_EQ(u32(40), b.size() - ZEK_WAV_HEADER);
    std::vector<int16_t> s((b.size() - ZEK_WAV_HEADER) / 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = int16_t(b[ZEK_WAV_HEADER + 2 * i] | b[ZEK_WAV_HEADER + 1 + 2 * i] << 8);
    return s;
}

class Play : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::path(ZEK_PLAY_TMP) / (std::string(info->test_suite_name()) + "." + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }

    fs::path dir;
};

// Key on of one key at full level for the whole render.
Bytes steadyKey(uint8_t set, uint8_t key)
{
    return score({note(NOTE_MVOL, 0, 16), note(NOTE_VOL, 0, 6), note(NOTE_ENV1, 0, 0), note(NOTE_KEYON, 0, 0, set, key),
                  note(NOTE_WAIT, 0, 1u << 30)});
}

TEST_F(Play, KeysPlayEqualTemperedPitches)
{
    struct Case {
        uint8_t set, key;
    };
    const Case cases[] = {{0, 0}, {1, 45}, {2, 57}, {3, 84}, {0, 84}, {1, 13}, {2, 70}};
    for (const Case& c : cases) {
        SCOPED_TRACE("set " + std::to_string(c.set) + " key " + std::to_string(c.key));
        writeFile(path("key.score"), steadyKey(c.set, c.key));
        const Outcome r = zekplayRun({"-s", path("key.score"), "-t", "2", path("key.wav")});
        ASSERT_EQ(r.status, 0) << r.err;
        const double want = 440.0 * std::pow(2.0, (c.key - 45) / 12.0);
        const std::vector<int16_t> s = wavSamples(path("key.wav"));
        const double cents = 1200.0 * std::log2(zektest::frequency(s, 0, s.size()) / want);
        EXPECT_LT(std::fabs(cents), 1.0) << "want " << want << " Hz";
    }
}

TEST_F(Play, EffectsSoundFromTheirOwnSampleWhateverTheBuffer)
{
    const std::vector<int16_t> fx(300, 1000);
    writeFile(path("fx.eff"), effectFile(fx));
    struct Case {
        std::string times;
        int buffer;
        std::vector<size_t> onsets;
    };
    const Case cases[] = {
        {"0", 4096, {0}},
        {"0.5", 4096, {11025}},  // inside a 2048-sample buffer
        {"0.5", 2, {11025}},     // one-sample buffers
        {"1", 1000, {22050}},    // inside the buffer from 22000
        {"0.1,0.3", 512, {2205, 6615}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("@" + c.times + " buffer " + std::to_string(c.buffer));
        const Outcome r = zekplayRun(
            {"--no-score", "-b", std::to_string(c.buffer), "-e", path("fx.eff") + "@" + c.times, path("fx.wav")});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<int16_t> s = wavSamples(path("fx.wav"));
        std::vector<int16_t> want(c.onsets.back() + fx.size(), 0);
        for (size_t at : c.onsets) std::fill(want.begin() + long(at), want.begin() + long(at + fx.size()), 1000);
        // The render ends with the buffer in which the last effect ends.
        const size_t block = size_t(c.buffer / 2);
        want.resize((want.size() + block - 1) / block * block, 0);
        EXPECT_EQ(s, want);
    }
}

TEST_F(Play, SummaryCountsTheSamplesAtTheClamp)
{
    // A ramp over the whole range on top of a constant 20000: every ramp value
    // from 12767 up clips at 32767, and -32768 itself is at the clamp too.
    std::vector<int16_t> ramp;
    for (int v = -32768; v <= 32767; v += 7) ramp.push_back(int16_t(v));
    writeFile(path("ramp.eff"), effectFile(ramp));
    writeFile(path("dc.eff"), effectFile(std::vector<int16_t>(ramp.size(), 20000)));
    const Outcome r = zekplayRun({"--no-score", "-e", path("ramp.eff"), "-e", path("dc.eff"), path("mix.wav")});
    ASSERT_EQ(r.status, 0) << r.err;

    const std::vector<int16_t> s = wavSamples(path("mix.wav"));
    size_t atClamp = 0;
    for (int16_t v : s) atClamp += v == 32767 || v == -32768;
    size_t expected = 0;
    for (int16_t v : ramp) expected += v + 20000 >= 32767 || v + 20000 <= -32768;
    EXPECT_EQ(atClamp, expected);
    EXPECT_GT(atClamp, 0u);

    const std::string summary = r.out;
    EXPECT_NE(summary.find(", peak 32767 (-0.0 dBFS), " + std::to_string(atClamp) + " samples clipped\n"),
              std::string::npos)
        << summary;
    EXPECT_EQ(summary.rfind(path("mix.wav") + ": ", 0), 0u) << summary;
}

TEST_F(Play, RenderLengthFollowsTheScoreTheFadeAndTheLimit)
{
    // Waits of 5000 and 3000 samples, then the end mark: parks after 8000.
    writeFile(path("short.score"), score({note(NOTE_MVOL, 0, 16), note(NOTE_WAIT, 0, 5000), note(NOTE_WAIT, 0, 3000),
                                          note(NOTE_WAIT, 0, 0)}));
    // An endless loop: the jump lands on record 0 and goes on at record 1.
    writeFile(path("loop.score"),
              score({note(NOTE_NOP), note(NOTE_VOL, 0, 5), note(NOTE_ENV1, 0, 0), note(NOTE_KEYON, 0, 0, 1, 40),
                     note(NOTE_WAIT, 0, 1000), note(NOTE_JUMP, 0, 0)}));
    // Without a closing wait the score ends where its records do.
    writeFile(path("open.score"), score({note(NOTE_WAIT, 0, 3000)}));
    struct Case {
        std::vector<std::string> args;
        size_t samples;
    };
    const Case cases[] = {
        {{"-s", path("short.score")}, 8192},                  // four buffers of 2048
        {{"-s", path("short.score"), "-b", "20000"}, 10000},  // parks inside the first buffer
        {{"-s", path("open.score"), "-b", "2000"}, 3000},
        {{"-s", path("loop.score"), "-t", "0.5"}, 11025},  // exactly as long as asked
        // Fade from 16 to 0 over 0.5 s from 1 s on: 16 steps of 689 samples
        // reach 0 at sample 33074, inside the buffer that ends at 15 x 2205.
        {{"-s", path("loop.score"), "-f", "1,0.5", "-b", "4410"}, 33075},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(path("len.wav"));
        const Outcome r = zekplayRun(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(wavSamples(path("len.wav")).size(), c.samples) << c.args[1] << " " << c.args.back();
    }

    // An endless score without --seconds stops at the limit and says so.
    const Outcome r = zekplayRun({"-s", path("loop.score"), "-b", "65536", path("long.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(wavSamples(path("long.wav")).size(), 120u * ZEK_RATE);
    EXPECT_NE(r.out.find("stopped at the 120 s limit"), std::string::npos) << r.out;
}

// Six channels, a half-note intro, then a looped bar; every kind of setting.
const char kSong[] = "ABCDEF t150\n"
                     "A M20 @1 v5 E5,80 l8 o5 c e g >c L <b g e c d e f g\n"
                     "B @2 v6 q6 o3 c2 L g2 c2\n"
                     "C @4 v2 E20,200 o4 l16 [c e g e]2 L [d f a f]4\n"
                     "D @3 v3 E300,300 o2 c2 L c1\n"
                     "E @2 v6 q2 P700 l16 o3 [g r8.]2 L [g r8.]4   ; a kick drum\n"
                     "F @3 v2 P88 o6 c4 r4\n";

TEST_F(Play, TextScorePlaysAsTheScoreFileZekmmlMakesOfIt)
{
    struct Case {
        std::string text;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {kSong, {"-t", "3", "-b", "1000"}},                    // looped, cut at a limit
        {"AB t200\nA v4 E0,100 c d e\nB @3 v3 o3 c2.\n", {}},  // ends once its last release has run out
        // Its own tone sets: the score file's first record names them for zekplay too.
        {"#tones square triangle saw noise\n#drum s @4 o6 c8 v6\nAB t150 l8\nA s s r s\nB @2 o3 c4 e4\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        writeText(path("song.mml"), c.text);
        const Outcome mml = zekmmlRun({path("song.mml"), path("song.score")});
        ASSERT_EQ(mml.status, 0) << mml.err;
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-s", path("song.mml"), path("text.wav")});
        const Outcome text = zekplayRun(args);
        ASSERT_EQ(text.status, 0) << text.err;
        args.end()[-2] = path("song.score");
        args.back() = path("records.wav");
        const Outcome records = zekplayRun(args);
        ASSERT_EQ(records.status, 0) << records.err;
        EXPECT_EQ(readFile(path("text.wav")), readFile(path("records.wav")));
        EXPECT_EQ(text.out.substr(path("text.wav").size()), records.out.substr(path("records.wav").size()));
        EXPECT_EQ(text.out.find("peak 0 "), std::string::npos) << text.out;
    }
}

TEST_F(Play, TextScorePlaysAtMasterVolume16UnlessItSetsItsOwn)
{
    struct Case {
        std::string text;
        int peak;  // a channel peaks at v x master volume x 64
    };
    const Case cases[] = {{"A v6 c1\n", 6 * 16 * 64}, {"A M32 v6 c1\n", 6 * 32 * 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        writeText(path("one.mml"), c.text);
        const Outcome r = zekplayRun({"-s", path("one.mml"), "-t", "0.5", path("one.wav")});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<int16_t> s = wavSamples(path("one.wav"));
        EXPECT_EQ(*std::max_element(s.begin(), s.end()), c.peak);
    }
}

TEST_F(Play, BadTextScoreGivesEveryErrorAsZekmmlDoesAndNoOutput)
{
    writeText(path("bad.mml"), "A o9 c\nB x\nABC t150\nC v300 c\n");
    struct Case {
        std::string file;
        long lines;
    };
    const Case cases[] = {{path("bad.mml"), 3}, {path("missing.mml"), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Outcome r = zekplayRun({"-s", c.file, path("out.wav")});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.lines) << r.err;
        EXPECT_EQ(r.err, zekmmlRun({c.file, path("out.score")}).err);
        EXPECT_FALSE(fs::exists(path("out.wav")));
    }
}

TEST_F(Play, DemoPlaysItsTuneAndFadesOut)
{
    const Outcome r = zekplayRun({path("demo.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<int16_t> s = wavSamples(path("demo.wav"));
    const play::Demo demo = play::demoScore();
    // It ends within a buffer of the fade reaching 0, and not in silence before.
    EXPECT_GE(s.size(), demo.fadeAt + demo.fadeLength - 2048);
    EXPECT_LE(s.size(), demo.fadeAt + demo.fadeLength + 2 * 2048);
    int loud = 0;
    for (size_t i = 0; i < s.size(); i += 2205) {
        int peak = 0;
        for (size_t k = i; k < std::min(s.size(), i + 2205); ++k) peak = std::max(peak, std::abs(int(s[k])));
        loud += peak > 1000;
    }
    EXPECT_GT(loud, int(s.size() / 2205) * 3 / 4);
    EXPECT_NE(r.out.find(" 0 samples clipped\n"), std::string::npos) << r.out;

    // Built in as demo.mml was, and faded where a given fade at 15 s starts.
    const Bytes text = readFile(ZEK_PLAY_DEMO);
    EXPECT_EQ(play::demoText(), std::string(text.begin(), text.end()));
    const Outcome file = zekplayRun({"-s", ZEK_PLAY_DEMO, "-f", "15", path("file.wav")});
    ASSERT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(readFile(path("file.wav")), readFile(path("demo.wav")));
}

TEST_F(Play, RenderGoesBackThroughZekwavAndPlaysAgainUnchanged)
{
    ASSERT_EQ(zekplayRun({"-t", "3", path("demo.wav")}).status, 0);
    const Outcome conv = run(zekwav, "zekwav", {path("demo.wav"), path("demo.eff")});
    ASSERT_EQ(conv.status, 0) << conv.err;
    EXPECT_NE(conv.out.find(" - PCM: 132300byte\n"), std::string::npos) << conv.out;

    // As an effect over silence, the converted render plays back sample for sample.
    const Outcome again = zekplayRun({"--no-score", "-b", "1470", "-e", path("demo.eff"), path("again.wav")});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(wavSamples(path("again.wav")), wavSamples(path("demo.wav")));
}

TEST_F(Play, RecipePlaysAsTheEffectFileOfItsSamples)
{
    const std::string recipe = "wave = saw\nfrequency = 660\nslide = -20 st/s\narpeggio = 7\n";
    writeText(path("fx.sfx"), recipe);
    writeFile(path("fx.eff"), effectFile(zek::sfx::synthesize(recipe).samples));
    const Outcome a = zekplayRun({"--no-score", "-e", path("fx.sfx") + "@0.1", path("a.wav")});
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(zekplayRun({"--no-score", "-e", path("fx.eff") + "@0.1", path("b.wav")}).status, 0);
    EXPECT_EQ(readFile(path("a.wav")), readFile(path("b.wav")));
    EXPECT_GT(wavSamples(path("a.wav")).size(), size_t(ZEK_RATE / 10));

    // A bad recipe: every error as zeksfx says it, and no output.
    writeText(path("bad.sfx"), "frequency = 0\nwave = sqaure\n");
    const Outcome bad = zekplayRun({"--no-score", "-e", path("bad.sfx"), path("c.wav")});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, path("bad.sfx") + ":1:13: error: frequency 0 Hz is out of range: 10 to 11025 Hz\n" +
                           path("bad.sfx") +
                           ":2:8: error: unknown wave 'sqaure': square, triangle, saw, sine or noise\n");
    EXPECT_FALSE(fs::exists(path("c.wav")));
}

TEST_F(Play, BadInputGivesOneErrorLineAndNoOutput)
{
    writeFile(path("good.eff"), effectFile({1, 2, 3}));
    Bytes badTag = effectFile({1, 2});
    badTag[3] = 'X';
    writeFile(path("tag.eff"), badTag);
    Bytes longLength = effectFile({1, 2});
    longLength[7] = 6;
    writeFile(path("length.eff"), longLength);
    Bytes odd = effectFile({1, 2});
    odd.pop_back();
    odd[7] = 3;
    writeFile(path("odd.eff"), odd);
    writeFile(path("short.eff"), Bytes{'E', 'F', 'F'});
    writeFile(path("huge.eff"), Bytes{'E', 'F', 'F', 0, 0x10, 0, 0, 2, 0, 0});
    writeFile(path("partial.score"), Bytes(12, 0));
    writeFile(path("channel.score"), score({note(NOTE_VOL, 6, 1), note(NOTE_WAIT, 0, 0)}));
    writeFile(path("jump.score"), score({note(NOTE_WAIT, 0, 10), note(NOTE_JUMP, 0, 2)}));
    writeFile(path("spin.score"), score({note(NOTE_WAIT, 0, 10), note(NOTE_NOP), note(NOTE_JUMP, 0, 0)}));

    const std::string out = path("out.wav");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {{}, 1, "No output file given"},
        {{"--bogus", out}, 1, "Unknown option: --bogus"},
        {{out, "-b"}, 1, "Option -b needs a value"},
        {{"-b", "4095", out}, 1, "Buffer size must be an even number"},
        {{"--buffer=0", out}, 1, "Buffer size must be an even number"},
        {{"-t", "0", out}, 1, "Length must be seconds"},
        {{"-t", "-1", out}, 1, "Length must be seconds"},
        {{"-f", "1,x", out}, 1, "Fade is a start"},
        {{"-e", path("good.eff") + "@soon", out}, 1, "Effect start times"},
        {{"--no-score", "-s", path("jump.score"), out}, 1, "exclude each other"},
        {{out, path("other.wav")}, 1, "More than one output file"},
        {{"--keys", out}, 1, "--keys plays through the audio device: add --live"},
        {{"--live", out}, 1, "--live plays through the audio device, not into a file: " + out},
#ifndef ZEKPLAY_LIVE
        {{"--live", "-t", "1"}, 1, "Live playback is not built in"},
#endif
        {{"--help=yes", out}, 1, "takes no value"},
        {{"-e", path("missing.eff"), out}, 2, "Could not open: " + path("missing.eff")},
        {{"-e", path("tag.eff"), out}, 2, "no EFF tag"},
        {{"-e", path("short.eff"), out}, 2, "no EFF tag"},
        {{"-e", path("length.eff"), out}, 2, "length 6 does not match the 4 bytes"},
        {{"-e", path("odd.eff"), out}, 2, "is odd"},
        {{"-e", path("huge.eff"), out}, 2, "above the limit of 268435456 bytes"},
        {{"-s", path("partial.score"), out}, 2, "not a whole number of 8-byte records (12 bytes)"},
        {{"-s", path("channel.score"), out}, 2, "names channel 6"},
        {{"-s", path("jump.score"), out}, 2, "jumps to 2, outside the score"},
        {{"-s", path("spin.score"), out}, 2, "loops forever without a wait"},
        {{"-e", path("good.eff"), path("no/such/dir/out.wav")},
         3,
         "Could not open: " + path("no/such/dir/out.wav") + " (No such file or directory)"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += " " + a;
        SCOPED_TRACE("zekplay" + shown);
        const Outcome r = zekplayRun(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err.rfind("ERROR: ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(out));
    }

    // A device that takes no data: the error, and the device is left alone.
    if (fs::exists("/dev/full")) {
        const Outcome full = zekplayRun({"-t", "1", "/dev/full"});
        EXPECT_EQ(full.status, 3);
        EXPECT_EQ(full.err, "ERROR: Could not write: /dev/full (No space left on device)\n");
        EXPECT_TRUE(fs::exists("/dev/full"));
    }

    const Outcome help = zekplayRun({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: zekplay [options] OUT.wav\n", 0), 0u);
    EXPECT_EQ(help.err, "");
}

#ifdef ZEKPLAY_LIVE
// zekplay --live through SDL's disk driver, which writes what reaches the
// device into a file, paced like a sound card. SDL's audio thread renders
// through zek::host while the main thread posts the effect starts, and the
// samples must be the offline render's, byte for byte: before them SDL may
// write one silent buffer while the device is still paused, after them at
// most one buffer more.
class Live : public Play {
protected:
    void TearDown() override
    {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }
};

TEST_F(Live, DiskDriverGetsTheOfflineRenderBytes)
{
    std::vector<int16_t> ramp;
    for (int v = 0; v < 3000; ++v) ramp.push_back(int16_t(v * 7 - 9000));
    writeFile(path("ramp.eff"), effectFile(ramp));
    writeFile(path("loop.score"),
              score({note(NOTE_NOP), note(NOTE_VOL, 0, 5), note(NOTE_ENV1, 0, 0), note(NOTE_KEYON, 0, 0, 1, 40),
                     note(NOTE_WAIT, 0, 1000), note(NOTE_JUMP, 0, 0)}));
    writeText(path("song.mml"), kSong);
    const std::string fx = path("ramp.eff");
    // More timed starts than the host's timed list holds: the rest are posted
    // as the first ones are applied, live as offline.
    std::string many = fx + "@0";
    for (int i = 1; i < 100; ++i) many += "," + std::to_string(0.025 * i);
    struct Case {
        std::vector<std::string> args;
        size_t deviceBytes;
    };
    const Case cases[] = {
        // The demo with effects, cut at a limit inside a buffer.
        {{"-e", fx + "@0.1,0.3,0.31", "-t", "1.2"}, 4096},
        // Effects only, until the last one has played out.
        {{"--no-score", "-b", "1000", "-e", fx + "@0,0.25", "-e", fx + "@0.05"}, 1000},
        // A score faded out.
        {{"-s", path("loop.score"), "-f", "0.1,0.2", "-b", "1500"}, 1500},
        // A text score.
        {{"-s", path("song.mml"), "-t", "1", "-b", "3000"}, 3000},
        // 300 timed starts in three slots.
        {{"--no-score", "-b", "1000", "-e", many, "-e", many, "-e", many}, 1000},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += " " + a;
        SCOPED_TRACE("zekplay" + shown);
        std::vector<std::string> offline = c.args;
        offline.push_back(path("offline.wav"));
        const Outcome off = zekplayRun(offline);
        ASSERT_EQ(off.status, 0) << off.err;

        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", path("device.raw").c_str(), 1);
        std::vector<std::string> live = c.args;
        live.push_back("--live");
        const Outcome on = zekplayRun(live);
        ASSERT_EQ(on.status, 0) << on.err;
        EXPECT_EQ(on.out, "live" + off.out.substr(path("offline.wav").size()));

        const Bytes wav = readFile(path("offline.wav"));
        const Bytes want(wav.begin() + ZEK_WAV_HEADER, wav.end());
        const Bytes got = readFile(path("device.raw"));
        size_t skip = 0;
        if (got.size() >= c.deviceBytes &&
            std::all_of(got.begin(), got.begin() + long(c.deviceBytes), [](uint8_t b) { return b == 0; }) &&
            !std::equal(want.begin(), want.end(), got.begin(), got.begin() + long(std::min(got.size(), want.size()))))
            skip = c.deviceBytes;  // the silent buffer of the paused device
        ASSERT_GE(got.size(), skip + want.size());
        EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin() + long(skip))) << "device bytes differ";
        // The device goes on taking silence until the main thread closes it,
        // which a loaded machine may delay by a few buffers.
        EXPECT_TRUE(std::all_of(got.begin() + long(skip + want.size()), got.end(), [](uint8_t b) { return b == 0; }))
            << "sound after the end of the render";
    }
}
#endif

}  // namespace
