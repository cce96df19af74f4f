// SPDX-License-Identifier: Zlib
// zeksfx's command line, run in this process: the files it writes (or leaves
// alone), what it says and its exit statuses.
#include "tool_test.h"
#include "sfx_test.h"
#include "tool.h"
#include "zekwav.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using zektest::Result;

// Runs zeksfx in this process with the arguments alone; the program's name goes in separately. The
// zekwav call further down instead carries its own name as the first entry of its list.
Result run(const std::vector<std::string>& args) { return zektest::runTool(zeksfx, "zeksfx", args); }

// Adds nothing to TempDir: the name only groups the tests. They count what files() returns from an
// empty directory, so a file added to a test's setup changes the count it expects at the end.
class Tool : public zektest::TempDir {};

// An array, not a pointer, so that sizeof kCoin - 1 is the length of the text without its
// terminating null. The mutation test also looks for its frequency of 988 in the output, so the
// two must change together.
const char kCoin[] = "; a coin\nwave = square\nfrequency = 988\narpeggio = 5\narpeggio_time = 60 ms\nsustain = 80 ms\n";

TEST_F(Tool, WritesTheEffectFileZekwavMakesOfItsWav)
{
    writeText("coin.sfx", kCoin);
    Result r = run({path("coin.sfx"), path("coin.eff")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    r = run({"--wav", path("coin.sfx"), path("coin.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    ASSERT_EQ(zektest::run(zekwav, {"zekwav", path("coin.wav"), path("zekwav.eff")}).status, 0);

    // Checked twice over: against what zekwav makes of the WAV, then against bytes put together
    // here, so a fault common to both tools would still show.
    const std::string eff = readText("coin.eff");
    EXPECT_EQ(eff, readText("zekwav.eff"));
    const std::string samples = zek::sfx::sampleBytes(sfxtest::render(kCoin));
    const uint32_t n = uint32_t(samples.size());
    // The explicit length of 4 keeps the null byte, which a plain literal would lose. The size of
    // the samples in bytes follows, highest byte first: 6700 is 0x1a2c and gives 00 00 1a 2c. Each
    // char is appended to the string in turn, from left to right, so none are added together as
    // numbers.
    EXPECT_EQ(eff, std::string("EFF\0", 4) + char(n >> 24) + char(n >> 16) + char(n >> 8) + char(n) + samples);
    zektest::expectModeOfANewFile(path("coin.eff"));
    // The recipe, the two outputs of zeksfx and the one of zekwav; a temporary file left behind
    // would make five.
    EXPECT_EQ(files(), 4u);
}

TEST_F(Tool, TheOutputsNameSaysItsFormat)
{
    writeText("coin.sfx", kCoin);
    const std::string samples = zek::sfx::sampleBytes(sfxtest::render(kCoin));
    struct Case {
        std::vector<std::string> args;
        const char* out;
        const char* starts;  // the file's first bytes
    } written[] = {
        {{path("coin.sfx"), path("a.wav")}, "a.wav", "RIFF"},  {{path("coin.sfx"), path("b.WAV")}, "b.WAV", "RIFF"},
        {{"--wav", path("coin.sfx"), path("c")}, "c", "RIFF"}, {{path("coin.sfx"), path("d.eff")}, "d.eff", "EFF"},
        {{path("coin.sfx"), path("e.bin")}, "e.bin", "EFF"},
    };
    // The ending counts in either case, --wav decides for a name without one, and an ending that
    // means nothing here, such as .bin, gets the effect file.
    for (const Case& c : written) {
        const Result r = run(c.args);
        ASSERT_EQ(r.status, 0) << c.out << ": " << r.err;
        const std::string file = readText(c.out);
        // A search from the end that may start no later than position 0 can match only there, so
        // this asks whether the file begins with the text.
        EXPECT_EQ(file.rfind(c.starts, 0), 0u) << c.out;
        // Both formats end with the same sample bytes. Were the file shorter than the samples, the
        // subtraction would wrap round and substr would throw, which fails the test too.
        EXPECT_EQ(file.substr(file.size() - samples.size()), samples) << c.out;
    }
    struct Refused {
        std::vector<std::string> args;
        std::string out, err;
    } refused[] = {
        {{"--wav", path("coin.sfx"), path("x.eff")},
         "x.eff",
         ": error: --wav writes a WAV, not the sound-effect file a .eff names"},
        {{path("coin.sfx"), path("y.sfx")},
         "y.sfx",
         ": error: the effect is written as .eff or .wav, not over a recipe (.sfx)"},
        {{"--preset", "coin", path("x.wav")},
         "x.wav",
         ": error: a recipe is written as .sfx, not as a sound-effect file or a WAV"},
        {{"--mutate", "1", path("coin.sfx"), path("x.EFF")},
         "x.EFF",
         ": error: a recipe is written as .sfx, not as a sound-effect file or a WAV"},
    };
    // Counted after the accepted runs, so that it includes their outputs and the refused runs must
    // add nothing to it.
    const size_t before = files();
    for (const Refused& c : refused) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.err;
        EXPECT_EQ(r.err, path(c.out) + c.err + "\n");
    }
    EXPECT_EQ(files(), before);
    EXPECT_EQ(readText("coin.sfx"), kCoin);
}

TEST_F(Tool, SaysTheLoudnessWhenAsked)
{
    // A square at full level: its RMS is its peak.
    writeText("square.sfx", "attack = 0\nsustain = 1 s\ndecay = 0\nfrequency = 100\n");
    // The recipe gives no volume, so the peak of -6.00 dB is the default one; one second without
    // attack or decay is 22050 samples.
    Result r = run({"--loudness", path("square.sfx"), path("square.eff")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, path("square.eff") + ": peak -6.00 dB, RMS -6.06 dB of full scale, 22050 samples\n");
    EXPECT_EQ(r.err, "");
    // An RMS too loud to reach without clipping is said.
    writeText("sine.sfx", "wave = sine\nvolume = -1\nvolume_of = rms\n");
    // Run without --loudness: the warning comes unasked, names the recipe rather than the output,
    // and leaves the status at 0.
    r = run({path("sine.sfx"), path("sine.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, path("sine.sfx") +
                         ": warning: the RMS is -5.90 dB, not the volume's -1.00 dB: the loudest sample is at full "
                         "scale\n");
}

TEST_F(Tool, ListsEveryErrorAndLeavesTheOutputAsItWas)
{
    writeText("bad.sfx", "frequency = 88000\nwave = saw\nwave = sine\nattack = 5\n");
    const std::string where = path("bad.sfx");
    // Columns count from 1. The range error points at the value (column 13 of "frequency =
    // 88000"), the repeated parameter at its name, and the missing unit just past the 5, at column
    // 11, where it would stand.
    const std::string want = where + ":1:13: error: frequency 88000 Hz is out of range: 10 to 11025 Hz\n" + where +
                             ":3:1: error: wave is given twice (first on line 2)\n" + where +
                             ":4:11: error: attack needs a unit: ms or s\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{where, path("out")}, std::vector<std::string>{"--wav", where, path("out")},
          std::vector<std::string>{"--mutate", "3", where, path("out")}}) {
        // Written afresh for each command, so that no run is judged by what the one before it
        // left.
        writeText("out", "old");
        const Result r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, want);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(readText("out"), "old");
        EXPECT_EQ(files(), 2u);
    }
}

TEST_F(Tool, CommandLineFaultsAreUsageErrors)
{
    writeText("coin.sfx", kCoin);
    const std::string in = path("coin.sfx"), out = path("out");
    struct Case {
        std::vector<std::string> args;
        std::string first;  // the first line on standard error
    } cases[] = {
        {{}, "usage: zeksfx"},
        {{in}, "usage: zeksfx"},
        {{in, out, "extra"}, "usage: zeksfx"},
        {{"--wav", in}, "usage: zeksfx"},
        {{"--preset", "coin", in, out}, "usage: zeksfx"},
        {{"--preset", "coin", "--wav", out}, "usage: zeksfx"},
        {{"--seed", "3", in, out}, "usage: zeksfx"},
        {{"--mutate", "1", "--wav", in, out}, "usage: zeksfx"},
        {{"--preset"}, "zeksfx: error: --preset needs a value"},
        {{"--loud", in, out}, "zeksfx: error: unknown option --loud"},
        {{"--preset", "coins", out},
         "zeksfx: error: no preset 'coins': coin, laser, explosion, powerup, hurt, jump, blip, random"},
        {{"--preset", "coin", "--seed", "4294967296", out},
         "zeksfx: error: --seed takes a whole number from 0 to 4294967295, not '4294967296'"},
        {{"--mutate", "x", in, out}, "zeksfx: error: --mutate takes a whole number from 0 to 4294967295, not 'x'"},
        {{"--mutate", "1", "--lock", "frequency,pitch", in, out}, "zeksfx: error: --lock: no parameter 'pitch'"},
        {{"--lock", "frequency", in, out}, "usage: zeksfx"},
        {{"--loudness", "--preset", "coin", out}, "usage: zeksfx"},
    };
    for (const Case& c : cases) {
        const Result r = run(c.args);
        // Status 1 is for the command line itself; a faulty recipe or a refused output name gives
        // 2, and an output that can't be written 3.
        EXPECT_EQ(r.status, 1) << c.first;
        // Only as much of the first line as the case spells out is compared, so "usage: zeksfx"
        // matches whatever follows it on that line.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')).substr(0, c.first.size()), c.first);
        EXPECT_NE(r.err.find("usage: zeksfx"), std::string::npos);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(files(), 1u);
}

TEST_F(Tool, HelpIsTheReference)
{
    // Every parameter with its range and default, in its units, and every preset.
    const Result help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("usage: zeksfx ", 0), 0u);
    for (const char* line : {"  wave             square, triangle, saw, sine, noise   default square\n",
                             "  frequency        10 to 11025 Hz                       default 440 Hz\n",
                             "  slide            -3000 to 3000 st/s                   default 0 st/s\n",
                             "  loop             off, on                              default off\n",
                             "  seed             0 to 4294967295                      default 0\n",
                             "Presets: coin, laser, explosion, powerup, hurt, jump, blip, random\n"})
        EXPECT_NE(help.out.find(line), std::string::npos) << line << help.out;
    // The line break and indent before the name and the space after it tie the match to the start
    // of a row and to the whole name: the row of slide_hz can't stand in for slide.
    for (int i = 0; i < ZEK_SFX_PARAMS; ++i)
        EXPECT_NE(help.out.find(std::string("\n  ") + zek_sfx_param(i)->name + " "), std::string::npos);
    EXPECT_EQ(run({"-h"}).out, help.out);
}

TEST_F(Tool, FileFaultsSayWhichFile)
{
    writeText("coin.sfx", kCoin);
    std::filesystem::create_directory(path("dir"));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{path("none.sfx"), path("out")}, 2, path("none.sfx") + ": error: cannot open: No such file or directory\n"},
        {{path("coin.sfx"), path("no/out")}, 3, path("no/out") + ": error: cannot write: No such file or directory\n"},
        {{"--preset", "coin", path("dir")}, 3, path("dir") + ": error: cannot write: Is a directory\n"},
        {{"--wav", path("coin.sfx"), path("dir")}, 3, path("dir") + ": error: cannot write: Is a directory\n"},
    };
    for (const Case& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.err;
        EXPECT_EQ(r.err, c.err);
    }
    // The recipe and the directory, which counts as an entry too.
    EXPECT_EQ(files(), 2u);  // no temporary file left behind
}

TEST_F(Tool, PresetIsTheSameRecipeEveryTime)
{
    ASSERT_EQ(run({"--preset", "jump", "--seed", "7", path("a.sfx")}).status, 0);
    // The same options in the other order must give the same file, down to the comment on its
    // first line, which puts the preset before the seed.
    ASSERT_EQ(run({"--seed", "7", "--preset", "jump", path("b.sfx")}).status, 0);
    ASSERT_EQ(run({"--preset", "jump", path("zero.sfx")}).status, 0);
    const std::string a = readText("a.sfx");
    EXPECT_EQ(a, readText("b.sfx"));
    EXPECT_EQ(a.rfind("; zeksfx --preset jump --seed 7\nwave = square\n", 0), 0u) << a;
    EXPECT_EQ(readText("zero.sfx").rfind("; zeksfx --preset jump --seed 0\n", 0), 0u);
    ZekSfxRecipe jump, back;
    zek_sfx_preset("jump", 7, &jump);
    ASSERT_EQ(zek_sfx_parse(a.data(), a.size(), &back, nullptr, 0), 0);
    // Compares the structs byte for byte, so the written text must lose nothing of any parameter,
    // and preset and parser must fill the whole struct alike.
    EXPECT_EQ(std::memcmp(&jump, &back, sizeof jump), 0);
}

TEST_F(Tool, MutateWritesTheRecipeNudged)
{
    writeText("coin.sfx", kCoin);
    ASSERT_EQ(run({"--mutate", "5", path("coin.sfx"), path("a.sfx")}).status, 0);
    ASSERT_EQ(run({"--mutate", "5", path("coin.sfx"), path("b.sfx")}).status, 0);
    const std::string a = readText("a.sfx");
    EXPECT_EQ(a, readText("b.sfx"));
    // The comment names the recipe without its directory, so the output doesn't depend on where
    // the input lies.
    EXPECT_EQ(a.rfind("; zeksfx --mutate 5 coin.sfx\n", 0), 0u) << a;
    ZekSfxRecipe want, got;
    ASSERT_EQ(zek_sfx_parse(kCoin, sizeof kCoin - 1, &want, nullptr, 0), 0);
    zek_sfx_mutate(&want, 5);
    ASSERT_EQ(zek_sfx_parse(a.data(), a.size(), &got, nullptr, 0), 0);
    EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0);

    ASSERT_EQ(run({"--mutate", "5", "--lock", "frequency,sustain", path("coin.sfx"), path("c.sfx")}).status, 0);
    const std::string c = readText("c.sfx");
    EXPECT_EQ(c.rfind("; zeksfx --mutate 5 --lock frequency,sustain coin.sfx\n", 0), 0u) << c;
    // Parsed again because the mutation above changed want in place; the locked one must start
    // from the unchanged recipe.
    ASSERT_EQ(zek_sfx_parse(kCoin, sizeof kCoin - 1, &want, nullptr, 0), 0);
    // One bit for each locked parameter, at its index. The 1 is widened before the shift, so that
    // an index past 31 would fit as well.
    zek_sfx_mutate_locked(&want, 5, uint64_t(1) << ZEK_SFX_FREQUENCY | uint64_t(1) << ZEK_SFX_SUSTAIN);
    ASSERT_EQ(zek_sfx_parse(c.data(), c.size(), &got, nullptr, 0), 0);
    EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0);
    EXPECT_NE(c.find("frequency = 988 Hz\n"), std::string::npos) << c;
}

}  // namespace
