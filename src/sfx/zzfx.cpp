// SPDX-License-Identifier: Zlib
// ZzFX's sounds as recipes. ZzFX takes 21 numbers, any left out at their
// defaults; its pitch slides in hertz, as zeksfx's slide_hz.
#include "import.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace zek::sfx {

namespace {

constexpr int kCount = 21;
const char* const kNames[kCount] = {
    "volume",     "randomness", "frequency",  "attack",        "sustain",       "release",    "shape",
    "shapeCurve", "slide",      "deltaSlide", "pitchJump",     "pitchJumpTime", "repeatTime", "noise",
    "modulation", "bitCrush",   "delay",      "sustainVolume", "decay",         "tremolo",    "filter",
};
const double kDefaults[kCount] = {1, 0.05, 220, 0, 0, 0.1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};

struct Sound {
    double v[kCount];
    std::string at[kCount];
};

bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The array: from its '[' (after "zzfx(..." if any) to its ']', each
// element a number or nothing.
bool readArray(std::string_view t, Sound& s, Imported& out)
{
    size_t i = t.find('[');
    if (i == std::string_view::npos) {
        out.errors.push_back("1:1: error: expected a ZzFX parameter array, [volume, randomness, frequency, ...]");
        return false;
    }
    ++i;
    for (int n = 0;; ++n) {
        while (i < t.size() && space(t[i])) ++i;
        const size_t from = i;
        while (i < t.size() && t[i] != ',' && t[i] != ']' && !space(t[i])) ++i;
        const std::string value(t.substr(from, i - from));
        while (i < t.size() && space(t[i])) ++i;
        if (n == kCount && !(value.empty() && i < t.size() && t[i] == ']')) {
            out.errors.push_back(where(t, from) + ": error: ZzFX takes 21 parameters, not more");
            return false;
        }
        if (n < kCount) {
            s.at[n] = where(t, from);
            if (!value.empty()) {
                char* stop = nullptr;
                s.v[n] = std::strtod(value.c_str(), &stop);
                if (*stop != 0 || value.size() > 32 || !std::isfinite(s.v[n])) {
                    out.errors.push_back(where(t, from) + ": error: " + kNames[n] + " takes a number, not '" +
                                         value.substr(0, 32) + "'");
                    return false;
                }
            }
        }
        if (i == t.size()) {
            out.errors.push_back(where(t, i) + ": error: the array has no ']'");
            return false;
        }
        if (t[i] == ']') return true;
        if (t[i] != ',') {
            out.errors.push_back(where(t, i) + ": error: expected ',' or ']'");
            return false;
        }
        ++i;
    }
}

}  // namespace

Imported fromZzfx(std::string_view text)
{
    Imported out;
    zek_sfx_defaults(&out.recipe);
    Sound s;
    for (int i = 0; i < kCount; ++i) s.v[i] = kDefaults[i], s.at[i] = "1:1";
    if (!readArray(text, s, out)) return out;
    const double* v = s.v;
    const auto set = [&](int index, double value, int from) { put(out, index, value, s.at[from], kNames[from]); };
    const auto say = [&](int from, const char* what) {
        out.warnings.push_back(s.at[from] + ": warning: " + kNames[from] + " " + what);
    };

    // The wave: sine, triangle, saw, a clipped tangent (near a square),
    // noise, a square of duty shapeCurve / 2. shapeCurve bends the others.
    const int shape = int(v[6]);
    const int waves[] = {ZEK_SFX_SINE, ZEK_SFX_TRIANGLE, ZEK_SFX_SAW, ZEK_SFX_SQUARE, ZEK_SFX_NOISE, ZEK_SFX_SQUARE};
    out.recipe.value[ZEK_SFX_WAVE] = waves[shape >= 0 && shape <= 5 ? shape : 0];
    if (shape == 3) say(6, "3, a clipped tangent: made a square");
    if (shape == 5) set(ZEK_SFX_DUTY, 50 * v[7], 7);
    if (shape != 5 && shape != 4 && v[7] != 1) {
        if (v[7] <= 0.1) {
            out.recipe.value[ZEK_SFX_WAVE] = ZEK_SFX_SQUARE;
            say(7, "near 0 makes any wave a square: made a square");
        } else {
            say(7, "bends the wave, which zeksfx does not: left out");
        }
    }

    // The envelope: attack to 1, decay to sustainVolume, sustain there,
    // release to 0, each in seconds; zeksfx's sustain falls in a straight
    // line to its level, so ZzFX's decay and sustain together become it.
    set(ZEK_SFX_ATTACK, 1000 * v[3], 3);
    set(ZEK_SFX_SUSTAIN, 1000 * (v[18] + v[4]), v[18] > 0 ? 18 : 4);
    set(ZEK_SFX_DECAY, 1000 * v[5], 5);
    if (v[18] > 0) set(ZEK_SFX_SUSTAIN_LEVEL, 100 * v[17], 17);

    // The pitch: frequency + 500 slide t + 250 deltaSlide t^2 hertz, as
    // zeksfx's slide in hertz; through 0 Hz both play it rising again.
    set(ZEK_SFX_FREQUENCY, v[2], 2);
    if (v[8] != 0) set(ZEK_SFX_SLIDE_HZ, 500 * v[8], 8);
    if (v[9] != 0) set(ZEK_SFX_SLIDE_HZ_ACCEL, 500 * v[9], 9);
    if (v[12] > 0) set(ZEK_SFX_REPEAT, 1000 * v[12], 12);

    // The jump: pitchJump hertz more after pitchJumpTime seconds.
    const double f0 = v[2];
    if (v[10] != 0 && f0 > 0) {
        const double before = f0 + 500 * v[8] * v[11];
        set(ZEK_SFX_ARPEGGIO, 12 * std::log2(std::fmax(before + v[10], 1.0) / std::fmax(before, 1.0)), 10);
        set(ZEK_SFX_ARPEGGIO_TIME, 1000 * v[11], 11);
    }

    // The filter: a biquad of Q 2 at twice |filter| hertz, a lowpass below
    // 0, a highpass above (zeksfx's has one pole).
    if (v[20] < 0) {
        set(ZEK_SFX_LOWPASS, -2 * v[20], 20);
        set(ZEK_SFX_RESONANCE, 100 * (0.5 + std::log2(2.0)) / std::log2(10 * std::sqrt(2.0)), 20);
    } else if (v[20] > 0) {
        set(ZEK_SFX_HIGHPASS, 2 * v[20], 20);
    }

    // The delay: half the sound plus half of it delay seconds later, the
    // phaser's sum where it is short enough.
    if (v[16] > 0) {
        set(ZEK_SFX_PHASER_OFFSET, 1000 * v[16], 16);
        if (v[16] > 0.045) say(16, "makes the sound longer by its echo, which zeksfx does not");
    }
    if (v[13] != 0) say(13, "shakes the pitch, which zeksfx does not: left out");
    if (v[14] != 0) say(14, "modulates the pitch, which zeksfx does not: left out");
    if (v[15] != 0) say(15, "lowers the sample rate, which zeksfx does not: left out");
    if (v[19] != 0 && v[12] > 0) say(19, "shakes the level, which zeksfx does not: left out");
    ZekSfxError e;
    if (zek_sfx_check(&out.recipe, &e) != 0) out.errors.push_back("1:1: error: " + std::string(e.message));
    inOrder(out.warnings);
    return out;
}

}  // namespace zek::sfx
