// SPDX-License-Identifier: Zlib
// The four tone table sets. The engine reads a waveform of L entries two
// entries per output sample, so one cycle of L entries sounds at 44100 / L Hz.
// A whole number of entries per cycle would put the high keys far out of tune
// (key 84 would need 10.5), so a waveform holds m cycles in L entries, with m
// chosen to bring m x 44100 / L within a third of a cent of the key.
// Each waveform is built from its harmonics below 10 kHz only, which keeps the
// square and the sawtooth from folding back into audible whistles at 22050 Hz.
#include "zektones.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Equal temperament: key 45 is A4 at 440 Hz.
double keyFrequency(int key) { return 440.0 * std::pow(2.0, (key - 45) / 12.0); }

constexpr double kPi = 3.14159265358979323846;
constexpr double kEntryRate = 2.0 * ZEK_RATE;  // table entries passed per second
constexpr double kTopHarmonic = 10000.0;       // Hz; output Nyquist is 11025

// Amplitude of harmonic h (as a sine) of each set's shape.
double harmonic(int set, int h)
{
    switch (set) {
    case 0:  // square: odd harmonics, 1/h
        return h % 2 ? 4.0 / (kPi * h) : 0.0;
    case 1:  // triangle: odd harmonics, 1/h^2, alternating sign
        return h % 2 ? (h % 4 == 1 ? 1.0 : -1.0) * 8.0 / (kPi * kPi * h * h) : 0.0;
    case 2:  // sawtooth: every harmonic, 1/h
        return (h % 2 ? 2.0 : -2.0) / (kPi * h);
    default:  // soft: a sine with a touch of the octave and the twelfth
        return h == 1 ? 1.0 : h == 2 ? 0.2 : h == 3 ? 0.06 : 0.0;
    }
}

struct Fit {
    int cycles;
    int length;
};

Fit fitKey(double freq)
{
    Fit best{1, 1};
    double bestErr = 1e9;
    for (int m = 1; m < 256; ++m) {
        const double exact = m * kEntryRate / freq;
        const long length = std::lround(exact);
        if (length > 32767) break;
        const double err = std::fabs(1200.0 * std::log2(exact / double(length)));
        if (err < bestErr) {
            best = Fit{m, int(length)};
            bestErr = err;
        }
        if (err < 0.3) break;
    }
    return best;
}

std::vector<int16_t> buildWave(int set, double freq)
{
    const Fit fit = fitKey(freq);
    const size_t L = size_t(fit.length);
    std::vector<double> sine(L), wave(L, 0.0);
    for (size_t j = 0; j < L; ++j) sine[j] = std::sin(2.0 * kPi * double(j) / double(L));
    const int top = std::max(1, int(kTopHarmonic / freq));
    for (int h = 1; h <= top; ++h) {
        // Lanczos sigma tames the overshoot that cutting the series off leaves.
        const double x = kPi * h / (top + 1);
        const double a = harmonic(set, h) * (h == 1 ? 1.0 : std::sin(x) / x);
        if (a == 0.0) continue;
        // Entry i of harmonic h is sin(2 pi h m i / L): a step through the
        // one-cycle sine table, exact in integers.
        const size_t step = size_t(h) * size_t(fit.cycles) % L;
        size_t at = 0;
        for (size_t i = 0; i < L; ++i) {
            wave[i] += a * sine[at];
            at += step;
            if (at >= L) at -= L;
        }
    }
    double peak = 0.0;
    for (double v : wave) peak = std::max(peak, std::fabs(v));
    std::vector<int16_t> out(L + 1);
    out[0] = int16_t(L);
    for (size_t i = 0; i < L; ++i) out[i + 1] = int16_t(std::lround(wave[i] * ZEK_TONE_PEAK / peak));
    return out;
}

}  // namespace

extern "C" void zek_tones_fill(void)
{
    // Built once; the waveforms live as long as the program, like the tables
    // that point at them.
    static std::vector<std::vector<int16_t>> waves;
    if (waves.empty()) {
        waves.reserve(4 * ZEK_KEYS);
        for (int set = 0; set < 4; ++set)
            for (int key = 0; key < ZEK_KEYS; ++key) waves.push_back(buildWave(set, keyFrequency(key)));
    }
    int16_t** sets[4] = {TONE1, TONE2, TONE3, TONE4};
    for (int set = 0; set < 4; ++set)
        for (int key = 0; key < ZEK_KEYS; ++key) sets[set][key] = waves[size_t(set * ZEK_KEYS + key)].data();
}
