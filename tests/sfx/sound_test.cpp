// SPDX-License-Identifier: Zlib
// The effects as a listener would judge them: pitch, length, envelope, duty
// cycle, noise, level, the ends, the offset; a table of recipes for each.
#include "fixed.h"
#include "pitch.h"
#include "sfx_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace {

using sfxtest::peak;
using sfxtest::render;

constexpr double kRate = ZEK_RATE;

double cents(double got, double want) { return 1200.0 * std::log2(got / want); }

size_t at(double seconds) { return size_t(std::lround(seconds * kRate)); }

std::string number(double v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}

TEST(Sound, SteadyToneIsWithinACentForEveryWave)
{
    for (const char* wave : {"square", "triangle", "saw", "sine"}) {
        for (double hz : {55.0, 261.63, 880.0, 3520.0, 7040.0}) {
            const auto s = render(std::string("wave = ") + wave + "\nfrequency = " + number(hz) + "\nsustain = 1 s\n");
            EXPECT_NEAR(cents(zektest::frequency(s, at(0.1), at(1.0)), hz), 0.0, 1.0) << wave << " at " << hz << " Hz";
        }
    }
}

// The rising zero crossings between two samples, each placed between its two samples.
std::vector<double> crossings(const std::vector<int16_t>& s, size_t from, size_t to)
{
    std::vector<double> t;
    for (size_t i = from + 1; i < to; ++i)
        if (s[i - 1] < 0 && s[i] >= 0) t.push_back(double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]));
    return t;
}

// The pitch over 40 ms around t seconds, and the middle of what was measured.
double pitchAround(const std::vector<int16_t>& s, double t, double& mid)
{
    const std::vector<double> x = crossings(s, at(t - 0.02), at(t + 0.02));
    EXPECT_GE(x.size(), 3u) << t;
    if (x.size() < 3) return 0;
    mid = (x.front() + x.back()) / 2 / kRate;
    return double(x.size() - 1) * kRate / (x.back() - x.front());
}

TEST(Sound, SlideFollowsItsFormula)
{
    // f(t) = f0 2^((slide t + accel t^2 / 2) / 12), measured over 40 ms
    // around several times and compared at the middle of what was measured.
    struct Case {
        double slide, accel;
    } cases[] = {{12, 0}, {-24, 0}, {0, 24}, {6, -12}, {-40, 30}};
    for (const Case& c : cases) {
        const auto s = render("wave = sine\nfrequency = 440\nslide = " + number(c.slide) +
                              "\nslide_accel = " + number(c.accel) + "\nsustain = 1 s\n");
        for (double t : {0.1, 0.3, 0.5, 0.7, 0.9}) {
            double mid = 0;
            const double got = pitchAround(s, t, mid);
            const double want = 440.0 * std::exp2((c.slide * mid + c.accel * mid * mid / 2) / 12);
            EXPECT_NEAR(cents(got, want), 0.0, 1.0) << "slide " << c.slide << ", accel " << c.accel << ", t " << t;
        }
    }
}

TEST(Sound, SlideInHertzFollowsItsFormula)
{
    // f(t) = |f0 + slide_hz t + slide_hz_accel t^2 / 2|: through 0 Hz it rises again.
    struct Case {
        double f0, slide, accel;
    } cases[] = {{440, 400, 0}, {440, 400, -300}, {2000, -1500, 0}, {300, -600, 0}, {200, 0, 1000}};
    for (const Case& c : cases) {
        const auto s = render("wave = sine\nfrequency = " + number(c.f0) + "\nslide_hz = " + number(c.slide) +
                              "\nslide_hz_accel = " + number(c.accel) + "\nsustain = 1 s\n");
        for (double t : {0.1, 0.3, 0.7, 0.9}) {
            double mid = 0;
            const double got = pitchAround(s, t, mid);
            const double want = std::fabs(c.f0 + c.slide * mid + c.accel * mid * mid / 2);
            EXPECT_NEAR(cents(got, want), 0.0, 3.0) << "slide " << c.slide << ", accel " << c.accel << ", t " << t;
        }
    }
}

TEST(Sound, LengthIsAttackSustainAndDecayInSamples)
{
    struct Case {
        const char* recipe;
        size_t samples;
        size_t give;  // samples either way
    } cases[] = {
        {"frequency = 880", 2205 + 3308, 0},  // 150 ms are 3307.5 samples: each time rounds half up
        {"attack = 10 ms\nsustain = 0.5 s\ndecay = 0", 221 + 11025, 0},
        {"attack = 0.02 ms\nsustain = 0\ndecay = 0.03 ms", 1, 0},  // 0.44 and 0.66 samples
        {"attack = 10 s\nsustain = 10 s\ndecay = 10 s", 661500, 0},
        {"repeat = 30 ms\nslide = -50 st/s\nmin_frequency = 300\nsustain = 1 s", 22050 + 3308, 0},
        // 1000 Hz falling an octave a second passes 500 Hz after one second.
        {"frequency = 1000\nslide = -12 st/s\nmin_frequency = 500\nsustain = 2 s", 22050, 1},
        // 12 t - 24 t^2 = -12 semitones after one second, rising first.
        {"frequency = 1000\nslide = 12 st/s\nslide_accel = -48 st/s2\nmin_frequency = 500\nsustain = 2 s", 22050, 2},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(double(render(c.recipe).size()), double(c.samples), double(c.give)) << c.recipe;
}

TEST(Sound, EnvelopeHasItsShape)
{
    // A square of duty 50 % has one magnitude, so each sample more than two
    // from its edges shows the gain (between two such samples, in a straight
    // line): a straight attack, the punch falling straight across the
    // sustain, a decay of (1 - t)^2; relative to the loudest.
    struct Case {
        const char* recipe;
        double t, level;
    } cases[] = {
        {"attack = 100 ms\nsustain = 100 ms\ndecay = 200 ms", 0.025, 0.25},
        {"attack = 100 ms\nsustain = 100 ms\ndecay = 200 ms", 0.05, 0.5},
        {"attack = 100 ms\nsustain = 100 ms\ndecay = 200 ms", 0.075, 0.75},
        {"attack = 100 ms\nsustain = 100 ms\ndecay = 200 ms", 0.15, 1.0},
        {"attack = 100 ms\nsustain = 100 ms\ndecay = 200 ms", 0.25, 0.75 * 0.75},
        {"attack = 100 ms\nsustain = 100 ms\ndecay = 200 ms", 0.3, 0.25},
        {"attack = 100 ms\nsustain = 100 ms\ndecay = 200 ms", 0.35, 0.25 * 0.25},
        {"attack = 5 ms\nsustain = 200 ms\ndecay = 100 ms\npunch = 50", 0.0025, 0.5},
        {"attack = 5 ms\nsustain = 200 ms\ndecay = 100 ms\npunch = 50", 0.105, 1.25 / 1.5},
        {"attack = 5 ms\nsustain = 200 ms\ndecay = 100 ms\npunch = 50", 0.195, 1.025 / 1.5},
        {"attack = 5 ms\nsustain = 200 ms\ndecay = 100 ms\npunch = 50", 0.255, 0.25 / 1.5},
        {"sustain = 200 ms\nsustain_level = 40\ndecay = 100 ms", 0.1, 0.7},
        {"sustain = 200 ms\nsustain_level = 40\ndecay = 100 ms", 0.25, 0.4 * 0.25},
        {"sustain = 200 ms\nsustain_level = 40\ndecay = 100 ms\npunch = 100", 0.1, 1.2 / 2},
    };
    for (const Case& c : cases) {
        const auto s = render(std::string("frequency = 200\nvolume = 0\n") + c.recipe);
        const auto away = [&s](size_t i) { return (s[i - 2] > 0) == (s[i] > 0) && (s[i + 2] > 0) == (s[i] > 0); };
        size_t a = at(c.t), b = a;
        while (!away(a)) --a;
        while (!away(b)) ++b;
        const double level =
            a == b ? std::abs(s[a])
                   : (std::abs(s[a]) * double(b - at(c.t)) + std::abs(s[b]) * double(at(c.t) - a)) / double(b - a);
        EXPECT_NEAR(level / 32767.0, c.level, 0.005) << c.recipe << "\nat " << c.t << " s";
    }
}

TEST(Sound, SquareIsHighForItsDuty)
{
    struct Case {
        double duty, sweep, t, high;
    } cases[] = {
        {10, 0, 0.5, 0.10}, {25, 0, 0.5, 0.25},   {50, 0, 0.5, 0.50},   {75, 0, 0.5, 0.75},
        {90, 0, 0.5, 0.90}, {20, 60, 0.25, 0.35}, {20, 60, 0.75, 0.65},
    };
    for (const Case& c : cases) {
        const auto s = render("frequency = 1000\nduty = " + number(c.duty) + "\nduty_sweep = " + number(c.sweep) +
                              "\nsustain = 1 s\n");
        // High: above the middle of the levels, those of the cycle around.
        size_t high = 0;
        for (size_t i = at(c.t - 0.05); i < at(c.t + 0.05); ++i) {
            const auto [lo, hi] = std::minmax_element(s.begin() + long(i) - 11, s.begin() + long(i) + 12);
            high += 2 * s[i] > *lo + *hi;
        }
        EXPECT_NEAR(double(high) / double(at(c.t + 0.05) - at(c.t - 0.05)), c.high, 0.01)
            << "duty " << c.duty << ", sweep " << c.sweep << ", t " << c.t;
    }
}

TEST(Sound, NoiseSpectrumIsFlat)
{
    // Power in eight bands up to half the rate, from 256-point transforms
    // over the sustain: noise of the highest frequency is a new value every
    // sample, white; every band within 1 dB of their mean.
    const auto s = render("wave = noise\nfrequency = 11025\nsustain = 1 s\nseed = 5\n");
    constexpr size_t kN = 256, kBands = 8;
    const double pi = std::acos(-1.0);
    std::vector<double> band(kBands, 0.0);
    for (size_t from = at(0.01); from + kN < at(1.0); from += kN) {
        for (size_t k = 1; k < kN / 2; ++k) {
            std::complex<double> sum = 0;
            for (size_t n = 0; n < kN; ++n) sum += double(s[from + n]) * std::polar(1.0, -2 * pi * double(k * n) / kN);
            band[k * kBands / (kN / 2)] += std::norm(sum);
        }
    }
    double mean = 0;
    for (double b : band) mean += b / kBands;
    for (size_t b = 0; b < kBands; ++b) EXPECT_NEAR(10 * std::log10(band[b] / mean), 0.0, 1.0) << "band " << b;
}

TEST(Sound, PeakIsTheVolume)
{
    const char* recipes[] = {
        "wave = square",
        "wave = noise\nfrequency = 11025",
        "wave = saw\nlowpass = 800\nresonance = 100",
        "wave = square\nphaser_offset = 1 ms\npunch = 100",
        "wave = sine\nhighpass = 5000\nfrequency = 100",
    };
    for (const char* recipe : recipes) {
        for (double volume : {0.0, -6.0, -20.5, -60.0}) {
            const auto s = render(std::string(recipe) + "\nvolume = " + number(volume) + "\n");
            EXPECT_EQ(peak(s), std::lround(32767 * std::pow(10.0, volume / 20)))
                << recipe << "\nat " << volume << " dB";
            for (int16_t v : s) ASSERT_NE(v, -32768) << recipe;
        }
    }
}

double rmsDb(const std::vector<int16_t>& s)
{
    double sum = 0;
    for (int16_t v : s) sum += double(v) * v;
    return 20 * std::log10(std::sqrt(sum / double(s.size())) / 32767);
}

TEST(Sound, VolumeOfRmsSetsTheRms)
{
    // Effects matched by their RMS, as a listener hears loudness: a
    // footstep's thud and a power-up's long tone at the same -20 dB.
    const char* recipes[] = {
        "wave = noise\nfrequency = 800\nattack = 0\nsustain = 10 ms\ndecay = 60 ms\nlowpass = 600",
        "wave = square\nfrequency = 300\nslide = 30 st/s\nsustain = 400 ms\ndecay = 300 ms\nrepeat = 100 ms",
        "wave = sine\nfrequency = 1000\npunch = 200\nsustain = 50 ms\ndecay = 1 s",
    };
    for (const char* recipe : recipes) {
        const auto s = render(std::string(recipe) + "\nvolume = -20\nvolume_of = rms\n");
        EXPECT_NEAR(rmsDb(s), -20.0, 0.05) << recipe;
        EXPECT_LT(peak(s), 32767) << recipe;
    }
    // An RMS that would need more than full scale is held there: a sine's
    // RMS is 3 dB below its peak.
    const auto s = render("wave = sine\nvolume = 0\nvolume_of = rms\nattack = 0\nsustain = 1 s\ndecay = 0");
    EXPECT_EQ(peak(s), 32767);
    EXPECT_NEAR(rmsDb(s), -3.01, 0.05);
}

TEST(Sound, EndsWithoutAClick)
{
    // From silence and back to it: no sample of the first or the last
    // millisecond reaches half the peak, the first is 0 and the last close to it.
    const char* recipes[] = {
        "frequency = 880",
        "decay = 0",
        "wave = noise\nfrequency = 11025\nattack = 0\ndecay = 0",
        "frequency = 1000\nslide = -24 st/s\nmin_frequency = 400\nsustain = 2 s",
        "wave = saw\nfrequency = 7000\nphaser_offset = 3 ms\nvolume = 0",
        "repeat = 20 ms\nslide = 100 st/s\ndecay = 1 ms\npunch = 100",
    };
    for (const char* recipe : recipes) {
        const auto s = render(recipe);
        const int p = peak(s);
        ASSERT_GT(s.size(), 2 * at(0.001)) << recipe;
        EXPECT_EQ(s.front(), 0) << recipe;
        EXPECT_LE(peak(s, 0, at(0.001)), p / 2 + 1) << recipe;
        EXPECT_LE(peak(s, s.size() - at(0.001)), p / 2 + 1) << recipe;
        EXPECT_LE(std::abs(s.back()), p / 30) << recipe;
    }
}

TEST(Sound, NoOffsetWorthHearing)
{
    // At every pitch, up to half the rate: a band-limited wave there is its
    // fundamental, or silence where its samples all fall at its zero
    // crossings; nothing raised to the volume as an offset.
    const char* recipes[] = {
        "wave = square\nfrequency = 11025",
        "wave = square\nduty = 15\nfrequency = 11025",
        "wave = square\nduty = 70\nfrequency = 10500",
        "wave = saw\nfrequency = 11025",
        "wave = saw\nfrequency = 9800",
        "wave = triangle\nfrequency = 11025",
        "wave = triangle\nfrequency = 10000",
        "wave = sine\nfrequency = 11025",
        "wave = saw\nfrequency = 3000\nslide = 1000 st/s\nsustain = 1 s",
        "wave = square\nduty = 15\nfrequency = 2000\nslide = 500 st/s\nsustain = 1 s",
        "wave = triangle\nfrequency = 3000\nslide = 300 st/s\nsustain = 1 s",
        "wave = square\nduty = 10\nfrequency = 100",
        "wave = square\nduty = 90\nrepeat = 50 ms\nslide = 40 st/s",
        "wave = saw\nfrequency = 55",
        "wave = triangle\nslide = 30 st/s",
        "wave = noise\nfrequency = 11025\nsustain = 1 s",
        "wave = sine\narpeggio = 7\narpeggio_time = 30 ms\nphaser_offset = 10 ms",
    };
    for (const char* recipe : recipes) {
        const auto s = render(recipe);
        double sum = 0;
        for (int16_t v : s) sum += v;
        EXPECT_LT(std::abs(sum / double(s.size())), 0.01 * 16422) << recipe;  // -40 dB of the -6 dB volume
    }
}

// The share of a steady tone's energy that lies away from its harmonics
// (aliases folded back, an offset), in dB below the whole: a 4-term
// Blackman-Harris window over 32768 samples of the sustain, each harmonic
// below half the rate taken as the bins within 5 of it, each bin by
// Goertzel's recurrence, the whole by Parseval.
double nonHarmonicDb(const std::vector<int16_t>& s, double hz)
{
    constexpr size_t kN = 32768;
    const double pi = std::acos(-1.0);
    std::vector<double> x(kN);
    double whole = 0;
    for (size_t n = 0; n < kN; ++n) {
        const double a = 2 * pi * double(n) / (kN - 1);
        const double w = 0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) - 0.01168 * std::cos(3 * a);
        x[n] = w * s[at(0.1) + n];
        whole += x[n] * x[n];
    }
    double harmonic = 0;
    for (double h = hz; h < kRate / 2; h += hz) {
        const long centre = std::lround(h * kN / kRate);
        for (long k = std::max(1L, centre - 5); k <= centre + 5 && k < long(kN / 2); ++k) {
            const double c = 2 * std::cos(2 * pi * double(k) / kN);
            double s1 = 0, s2 = 0;
            for (double v : x) {
                const double s0 = v + c * s1 - s2;
                s2 = s1;
                s1 = s0;
            }
            harmonic += 2 * (s1 * s1 + s2 * s2 - c * s1 * s2) / kN;
        }
    }
    return 10 * std::log10(std::max(whole - harmonic, 1e-9) / whole);
}

TEST(Sound, WavesAreBandLimitedAtEveryPitch)
{
    // A steady wave's aliases stay far below it: every edge and corner is
    // band-limited (the unlimited square at 1234 Hz was 13 dB down).
    struct Case {
        const char* wave;
        double hz;
    } cases[] = {
        {"square", 220},
        {"square", 1234},
        {"square", 3000},
        {"square\nduty = 15", 1234},
        {"square\nduty = 15", 9000},
        {"saw", 440},
        {"saw", 1234},
        {"saw", 5000},
        {"saw", 10000},
        {"triangle", 1234},
        {"triangle", 5000},
    };
    for (const Case& c : cases) {
        const auto s = render(std::string("wave = ") + c.wave + "\nfrequency = " + number(c.hz) +
                              "\nattack = 0\nsustain = 2 s\ndecay = 0\n");
        EXPECT_LT(nonHarmonicDb(s, c.hz), -30.0) << c.wave << " at " << c.hz << " Hz";
    }
}

TEST(Sound, LoopRunsIntoItsStart)
{
    // Played twice over, a loop shows no seam: the phase, the filters and
    // the phaser carry over, and nothing fades. A jump of phase or state
    // would show as a second difference far above the wave's own.
    const char* recipes[] = {
        "wave = sine\nfrequency = 1000.3\nattack = 0\nsustain = 250 ms\ndecay = 0",
        "wave = sine\nfrequency = 97\nattack = 0\nsustain = 1 s\ndecay = 0\nvibrato_depth = 1\nvibrato_rate = 5",
        "wave = triangle\nfrequency = 300\nslide = 12 st/s\nattack = 0\nsustain = 400 ms\ndecay = 0",
        "wave = saw\nfrequency = 110\nlowpass = 800\nresonance = 50\nattack = 0\nsustain = 500 ms\ndecay = 0",
        "wave = square\nduty = 30\nlowpass = 1500\nphaser_offset = 3 ms\nattack = 0\nsustain = 300 ms\ndecay = 0",
        "wave = sine\nfrequency = 440\nattack = 50 ms\nsustain = 100 ms\ndecay = 100 ms",
    };
    for (const char* recipe : recipes) {
        auto s = render(std::string("loop = on\n") + recipe);
        const size_t n = s.size();
        s.insert(s.end(), s.begin(), s.end());
        const auto second = [&s](size_t i) { return std::abs(s[i - 1] - 2 * s[i] + s[i + 1]); };
        int most = 0;
        for (size_t i = 1; i + 1 < n; ++i) most = std::max(most, second(i));
        EXPECT_LE(std::max(second(n - 1), second(n)), most * 11 / 10 + 2) << recipe;
        EXPECT_GT(peak(s, n - at(0.001), n + at(0.001)), 0) << recipe;
    }
    // A whole number of cycles, the nearest: 250.075 at 1000.3 Hz become 250.
    const auto s = render("loop = on\nwave = sine\nfrequency = 1000.3\nattack = 0\nsustain = 250 ms\ndecay = 0");
    EXPECT_NEAR(cents(zektest::frequency(s, 0, s.size()), 1000.0), 0.0, 0.2);
}

TEST(Sound, FixedPointFunctionsFollowTheMath)
{
    // Relative error below 10^-6, and the truncation to a whole number.
    for (int32_t octaves = -16 * zek::sfx::kOctave; octaves <= 16 * zek::sfx::kOctave; octaves += 1234567) {
        const double want = 0x1p31 * std::exp2(double(octaves) / zek::sfx::kOctave);
        EXPECT_NEAR(double(zek::sfx::scaleExp2(uint64_t(1) << 31, octaves)), want, 1 + want * 1e-6) << octaves;
    }
    const double pi = std::acos(-1.0);
    // A chord of 1/256 of a cycle is off the sine by 2^19 (2 pi / 256)^2 / 8 = 40
    // at most; half a step of the sine wave's 4096 adds 2^19 pi / 4096 = 402.
    for (uint32_t i = 0, phase = 0; i < 300; ++i, phase += 0x00f0f0f1u) {
        const double want = std::ldexp(std::sin(2 * pi * phase / 0x1p32), 19);
        EXPECT_NEAR(zek::sfx::sine(phase), want, 40.0) << phase;
        EXPECT_NEAR(zek::sfx::kSineWave.at[phase >> 20], want, 442.0) << phase;
    }
    for (int i = 0; i <= 512; ++i) {
        const double d = i / 256.0;
        const double r = d < 1 ? 0.5 - 2 * d / 3 + d * d * d / 3 - d * d * d * d / 8 : std::pow(2 - d, 4) / 24;
        EXPECT_NEAR(zek::sfx::kStepResidual.at[i], std::ldexp(r, 20), 0.5) << i;
    }
    for (uint32_t cutoff = 0; cutoff < 0x74000000u; cutoff += 0x01234567u) {
        const double want = std::ldexp(std::tan(pi * cutoff / 0x1p32), 24);
        EXPECT_NEAR(double(zek::sfx::tanOfCutoff(cutoff)), want, 1 + want * 1e-3) << cutoff;
    }
}

}  // namespace
