// SPDX-License-Identifier: Zlib
// Sounds of jsfxr and ZzFX brought in as recipes, against what those
// programs render of them (fixtures/, made with their npm packages by
// fixtures/render.mjs): the same length, the same pitch over time (9 in 10
// windows within 30 cents; the others are where jsfxr's pitch passes half
// the rate and aliases, or ZzFX's passes 0 Hz), a similar spectrum. And the
// mapping's warnings and errors.
#include "import.h"
#include "pitch.h"
#include "sfx_test.h"
#include "tool.h"
#include "tool_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads in binary mode, since a translation of line ends would damage the WAV files. A file that
// cannot be opened gives an empty string.
std::string fixture(const std::string& name)
{
    std::ifstream in(std::string(ZEK_SFX_FIXTURES) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The samples of a 16-bit mono WAV of the canonical 44-byte header.
std::vector<int16_t> samplesOf(const std::string& wav)
{
    // The text must hold at least the 44 bytes of the header: the subtraction is unsigned.
    std::vector<int16_t> s((wav.size() - 44) / 2);
    // Puts the low byte first, as WAV stores it. The casts to uint8_t keep a low byte of 0x80 or
    // more from spreading its sign over the high one: 0xfe, 0xff becomes 0xfffe, which is -2.
    for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(uint8_t(wav[44 + 2 * i]) | uint8_t(wav[45 + 2 * i]) << 8);
    return s;
}

// The root mean square over the samples from `from` up to but not including `to`. The range must
// not be empty, as the sum is divided by its length.
double rms(const std::vector<int16_t>& s, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(to - from));
}

// The share of the energy in each octave from 86 Hz up (1024-point power
// spectra summed over the sound).
std::vector<double> octaves(const std::vector<int16_t>& s)
{
    // At 22050 Hz a bin is about 21.5 Hz wide, so the lowest band used, from bin 4, starts at 86
    // Hz.
    constexpr size_t kN = 1024;
    const double pi = std::acos(-1.0);
    std::vector<double> power(kN / 2, 0.0);
    // The windows overlap by half, and a rest too short for a whole window is left out. The sound
    // needs at least 1024 samples (46 ms), or there is no energy to take shares of.
    for (size_t from = 0; from + kN <= s.size(); from += kN / 2) {
        std::vector<std::complex<double>> x(kN);
        // A Hann window fades both ends to zero, so that the cut edges do not smear energy into
        // other octaves.
        for (size_t n = 0; n < kN; ++n) x[n] = s[from + n] * (0.5 - 0.5 * std::cos(2 * pi * double(n) / kN));
        // Reorders the input by reversed bits, which the loops below rely on. j counts with its
        // carry running from the top bit down: for i = 1, 2, 3 it is 512, 256, 768. Swapping only
        // when i < j keeps a pair from being swapped back.
        for (size_t i = 1, j = 0; i < kN; ++i) {  // in place, radix 2
            size_t bit = kN >> 1;
            for (; j & bit; bit >>= 1) j ^= bit;
            j ^= bit;
            if (i < j) std::swap(x[i], x[j]);
        }
        // Joins pairs of transforms of half the length into one of `len`, from 2 up to 1024; r
        // steps through the powers of the root w.
        for (size_t len = 2; len <= kN; len <<= 1) {
            const std::complex<double> w = std::polar(1.0, -2 * pi / double(len));
            for (size_t i = 0; i < kN; i += len) {
                std::complex<double> r = 1;
                for (size_t k = 0; k < len / 2; ++k, r *= w) {
                    const std::complex<double> a = x[i + k], b = x[i + k + len / 2] * r;
                    x[i + k] = a + b;
                    x[i + k + len / 2] = a - b;
                }
            }
        }
        // The upper half of the spectrum mirrors the lower for real input, so half the bins are
        // enough.
        for (size_t k = 0; k < kN / 2; ++k) power[k] += std::norm(x[k]);
    }
    std::vector<double> band;
    double total = 0;
    // Seven bands, from bins 4 to 7 up to bins 256 to 511, each twice as wide as the one before.
    for (size_t lo = 4; lo < kN / 2; lo *= 2) {
        double e = 0;
        for (size_t k = lo; k < 2 * lo; ++k) e += power[k];
        band.push_back(e);
        total += e;
    }
    // Shares add up to 1, so a difference in loudness alone does not count as a difference in
    // spectrum.
    for (double& b : band) b /= total;
    return band;
}

// For a sound that is not compared by pitch worstCents stays 0; when no window could be compared
// it is 1e9, which fails the test's limit.
struct Compared {
    double lengthMs;    // the difference of the lengths
    double worstCents;  // the pitch's, over the windows where both are loud (the median of the worst fifth)
    double spectrum;    // the sum of the octaves' differences in share, 0 to 2
};

Compared compare(const std::vector<int16_t>& ours, const std::vector<int16_t>& theirs, bool pitched)
{
    Compared c{};
    // 22.05 samples make a millisecond.
    c.lengthMs = std::fabs(double(ours.size()) - double(theirs.size())) / 22.05;
    if (pitched) {
        // 10 ms windows where both are loud and a zero crossing tells the
        // pitch (below a quarter of the rate), each against the nearest of
        // theirs within 2 ms: a fast slide moves a semitone in a millisecond.
        const double ourPeak = sfxtest::peak(ours), theirPeak = sfxtest::peak(theirs);
        std::vector<double> off;
        // 10 ms and 2 ms in samples.
        constexpr size_t kWindow = 221, kShift = 44;
        const size_t n = std::min(ours.size(), theirs.size());
        // Starts kShift in and stops kShift before the shorter sound's end, so that the shifted
        // windows below stay inside both.
        for (size_t from = kShift; from + kWindow + kShift <= n; from += kWindow) {
            const double a = zektest::frequency(ours, from, from + kWindow);
            if (rms(ours, from, from + kWindow) < 0.1 * ourPeak || a <= 0 || a > 5000) continue;
            // Stays at 1e9 when theirs has no loud window with a pitch nearby, so that such a
            // window counts as a miss. Otherwise it is the smallest distance in cents, 1200 to the
            // octave.
            double best = 1e9;
            for (size_t at = from - kShift; at <= from + kShift; at += 2) {
                const double b = zektest::frequency(theirs, at, at + kWindow);
                if (rms(theirs, at, at + kWindow) >= 0.1 * theirPeak && b > 0)
                    best = std::min(best, std::fabs(1200 * std::log2(a / b)));
            }
            off.push_back(best);
        }
        std::sort(off.begin(), off.end());
        // The value that nine in ten windows do not exceed: of 50 sorted windows it is element 45,
        // and the four after it may be worse.
        c.worstCents = off.empty() ? 1e9 : off[off.size() * 9 / 10];
    }
    const std::vector<double> a = octaves(ours), b = octaves(theirs);
    for (size_t i = 0; i < a.size(); ++i) c.spectrum += std::fabs(a[i] - b[i]);
    return c;
}

// Adds nothing to its base; TEST_F takes the suite's name from the class.
class Import : public zektest::TempDir {};

// Converts each fixture with the tool, renders the recipe that comes out and compares it with the
// WAV. The pitch is left out for hitHurt and explosion, which are judged by length and spectrum.
TEST_F(Import, SoundsLikeWhatJsfxrAndZzfxRender)
{
    struct Case {
        const char* option;
        const char* name;  // fixtures NAME.json or NAME.txt and NAME.wav
        bool pitched;
    } cases[] = {
        {"--from-jsfxr", "jsfxr-pickupCoin", true}, {"--from-jsfxr", "jsfxr-laserShoot", true},
        {"--from-jsfxr", "jsfxr-hitHurt", false},   {"--from-jsfxr", "jsfxr-jump", true},
        {"--from-jsfxr", "jsfxr-powerUp", true},    {"--from-jsfxr", "jsfxr-explosion", false},
        {"--from-zzfx", "zzfx-coin", true},         {"--from-zzfx", "zzfx-laser", true},
        {"--from-zzfx", "zzfx-hit", true},          {"--from-zzfx", "zzfx-powerup", true},
        {"--from-zzfx", "zzfx-jump", true},
    };
    for (const Case& c : cases) {
        // Character 7 is the first after "--from-": 'j' for jsfxr, whose fixtures are JSON, and
        // 'z' for ZzFX, whose fixtures are text.
        const std::string source = std::string(c.name) + (c.option[7] == 'j' ? ".json" : ".txt");
        writeText(source, fixture(source));
        const zektest::Result r = zektest::runTool(zeksfx, "zeksfx", {c.option, path(source), path("out.sfx")});
        // Without a recipe there is nothing to compare, so a failed conversion ends the test and
        // the cases after it do not run.
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        const Compared got =
            compare(sfxtest::render(readText("out.sfx")), samplesOf(fixture(std::string(c.name) + ".wav")), c.pitched);
        std::printf("%s: length %.1f ms apart, pitch %.1f cents, spectrum %.2f\n%s%s", c.name, got.lengthMs,
                    got.worstCents, got.spectrum, r.err.c_str(), readText("out.sfx").c_str());
        EXPECT_LE(got.lengthMs, 5.0) << c.name;
        if (c.pitched) {
            EXPECT_LE(got.worstCents, 30.0) << c.name;
        }
        // Energy that moves to another octave counts twice, once where it is missing and once
        // where it is added, so 0.5 allows a quarter of it to lie elsewhere.
        EXPECT_LE(got.spectrum, 0.5) << c.name;
    }
}

TEST_F(Import, ShareCodeIsTheJson)
{
    writeText("laser.json", fixture("jsfxr-laserShoot.json"));
    writeText("laser.code", fixture("jsfxr-laserShoot.code"));
    ASSERT_EQ(zektest::runTool(zeksfx, "zeksfx", {"--from-jsfxr", path("laser.json"), path("a.sfx")}).status, 0);
    ASSERT_EQ(zektest::runTool(zeksfx, "zeksfx", {"--from-jsfxr", path("laser.code"), path("b.sfx")}).status, 0);
    const std::string a = readText("a.sfx"), b = readText("b.sfx");
    // The first line names the source file, which differs between the two, so the comparison
    // starts at its line break.
    EXPECT_EQ(a.substr(a.find('\n')), b.substr(b.find('\n')));
    // With a start position of 0, rfind looks at the beginning alone, which makes this a test for
    // a prefix. The header gives the file's name without its directory.
    EXPECT_EQ(a.rfind("; zeksfx --from-jsfxr laser.json\nwave = square\n", 0), 0u) << a;
}

TEST_F(Import, SaysWhatItCannotKeep)
{
    // Warnings leave the status at 0 and an error makes it 2. Columns count from 1: a warning on a
    // jsfxr member points at its name, a wrong value at the value itself, as column 18 against 33
    // for the second member of the rows here.
    struct Case {
        bool jsfxr;
        std::string text;
        int status;
        std::string err;  // after the file's name
    } cases[] = {
        {true, "{\"wave_type\": 0, \"p_freq_ramp\": 1,\n \"p_env_punch\": 1, \"colour\": 3}", 0,
         ":1:18: warning: p_freq_ramp makes slide 7673.17 st/s, outside zeksfx's -3000 to 3000 st/s: made 3000\n"
         ":2:20: warning: jsfxr has no 'colour': left out\n"},
        {true, "{\"wave_type\": 1, \"p_duty\": 0.5}", 0,
         ":1:18: warning: p_duty: a saw between a triangle and a saw: made a saw\n"},
        {true, "{\"wave_type\": 0, \"p_base_freq\": \"high\"}", 2,
         ":1:33: error: p_base_freq takes a number, not '\"high\"'\n"},
        {true, "{\"wave_type\": 0,", 2, ":1:17: error: expected a member's name in double quotes\n"},
        {true, "#0OIl", 2, ":1:1: error: a share code holds only base58 digits, not '0'\n"},
        {false, "zzfx(...[,,925,.04,.3,.6,1,.3,,6.27,-184,.09,.17])", 0,
         ":1:28: warning: shapeCurve bends the wave, which zeksfx does not: left out\n"},
        {false, "[1,0,440,,,.2,4,,,,,,,1,2,3,.2,,,.5]", 0,
         ":1:23: warning: noise shakes the pitch, which zeksfx does not: left out\n"
         ":1:25: warning: modulation modulates the pitch, which zeksfx does not: left out\n"
         ":1:27: warning: bitCrush lowers the sample rate, which zeksfx does not: left out\n"
         ":1:29: warning: delay makes phaser_offset 200 ms, outside zeksfx's 0 to 45 ms: made 45\n"
         ":1:29: warning: delay makes the sound longer by its echo, which zeksfx does not\n"},
        {false, "[1,0,440,,,,,,,,,,,,,,,,,,,,2]", 2, ":1:28: error: ZzFX takes 21 parameters, not more\n"},
        {false, "[1,0,x]", 2, ":1:6: error: frequency takes a number, not 'x'\n"},
        {false, "zzfx()", 2, ":1:1: error: expected a ZzFX parameter array, [volume, randomness, frequency, ...]\n"},
    };
    for (const Case& c : cases) {
        writeText("in", c.text);
        // A marker that shows whether the tool wrote its output: it must survive an error and be
        // gone after a success, even one with warnings.
        writeText("out.sfx", "old");
        const zektest::Result r =
            zektest::runTool(zeksfx, "zeksfx", {c.jsfxr ? "--from-jsfxr" : "--from-zzfx", path("in"), path("out.sfx")});
        EXPECT_EQ(r.status, c.status) << c.text;
        std::string want;
        // Puts the input's path before each expected line, as the tool prints it. Every expected
        // text must end in a line break, since finding the next one is what moves the loop on.
        for (size_t at = 0, next; at < c.err.size(); at = next + 1) {
            next = c.err.find('\n', at);
            want += path("in") + c.err.substr(at, next - at + 1);
        }
        EXPECT_EQ(r.err, want) << c.text;
        EXPECT_EQ(readText("out.sfx") == "old", c.status != 0) << c.text;
    }
}

}  // namespace
