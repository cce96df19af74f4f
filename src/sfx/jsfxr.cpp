// SPDX-License-Identifier: Zlib
// jsfxr's sounds as recipes. jsfxr runs 44100 steps a second, each of 8
// oversampled ones; its pitch is a period in those, multiplied by a factor
// every step; its envelope is three stages of t^2 100000 steps each. Every
// value below is one of its formulas turned into zeksfx's units.
#include "import.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace zek::sfx {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSteps = 44100;     // a second
constexpr double kSub = 8 * kSteps;  // oversampled steps a second
constexpr int kMembers = 64;         // members of the JSON object at most
constexpr size_t kKey = 32;          // bytes of a key at most

// jsfxr's parameters, in the order of its share code (after the wave).
const char* const kNames[] = {
    "p_env_attack", "p_env_sustain",   "p_env_punch",    "p_env_decay",  "p_base_freq", "p_freq_limit",
    "p_freq_ramp",  "p_freq_dramp",    "p_vib_strength", "p_vib_speed",  "p_arp_mod",   "p_arp_speed",
    "p_duty",       "p_duty_ramp",     "p_repeat_speed", "p_pha_offset", "p_pha_ramp",  "p_lpf_freq",
    "p_lpf_ramp",   "p_lpf_resonance", "p_hpf_freq",     "p_hpf_ramp",
};
constexpr int kParams = 22;
// Its defaults, for a member the text leaves out.
const double kDefaults[kParams] = {0, 0.3, 0, 0.4, 0.3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
// Members jsfxr writes that make no difference to the sound's shape.
const char* const kIgnored[] = {"oldParams", "sound_vol", "sample_rate", "sample_size"};

struct Sound {
    double wave = 0;
    double p[kParams];
    std::string at[kParams + 1];  // where each was given, "1:1" if not
};

int indexOf(std::string_view key)
{
    for (int i = 0; i < kParams; ++i)
        if (key == kNames[i]) return i;
    return -1;
}

bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The JSON export: one flat object of numbers (and the few strings and
// booleans jsfxr writes, ignored).
bool readJson(std::string_view t, Sound& s, Imported& out)
{
    size_t i = 0;
    const auto fail = [&](const std::string& why) {
        out.errors.push_back(where(t, i) + ": error: " + why);
        return false;
    };
    const auto skip = [&] {
        while (i < t.size() && space(t[i])) ++i;
    };
    skip();
    if (i == t.size() || t[i] != '{') return fail("expected '{' at the start of jsfxr's JSON");
    ++i;
    for (int members = 0;; ++members) {
        skip();
        if (i < t.size() && t[i] == '}' && members == 0) return true;
        if (members == kMembers) return fail("more than 64 members");
        if (i == t.size() || t[i] != '"') return fail("expected a member's name in double quotes");
        const size_t keyAt = i++;
        const size_t end = t.find('"', i);
        if (end == std::string_view::npos || end - i > kKey) return fail("a name longer than 32 bytes, or unended");
        const std::string_view key = t.substr(i, end - i);
        i = end + 1;
        skip();
        if (i == t.size() || t[i] != ':') return fail("expected ':' after the name");
        ++i;
        skip();
        const size_t valueAt = i;
        while (i < t.size() && !space(t[i]) && t[i] != ',' && t[i] != '}') ++i;
        const std::string value(t.substr(valueAt, i - valueAt));
        char* stop = nullptr;
        const double number = std::strtod(value.c_str(), &stop);
        const bool isNumber = !value.empty() && *stop == 0 && value.size() <= 32;
        const int index = indexOf(key);
        bool ignored = false;
        for (const char* name : kIgnored) ignored = ignored || key == name;
        if ((key == "wave_type" || index >= 0) && !isNumber) {
            i = valueAt;
            return fail(std::string(key) + " takes a number, not '" + value.substr(0, 32) + "'");
        }
        if (key == "wave_type") {
            s.wave = number;
            s.at[kParams] = where(t, keyAt);
        } else if (index >= 0) {
            s.p[index] = number;
            s.at[index] = where(t, keyAt);
        } else if (!ignored) {
            out.warnings.push_back(where(t, keyAt) + ": warning: jsfxr has no '" + std::string(key).substr(0, 32) +
                                   "': left out");
        }
        skip();
        if (i < t.size() && t[i] == '}') return true;
        if (i == t.size() || t[i] != ',') return fail("expected ',' or '}' after a value");
        ++i;
    }
}

// The share code: base58 of the wave's byte and every parameter as a
// little-endian 32-bit float, 89 bytes; an address's part after '#' too.
bool readCode(std::string_view t, Sound& s, Imported& out)
{
    static const char kAlphabet[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
    const size_t hash = t.rfind('#');
    if (hash != std::string_view::npos) t.remove_prefix(hash + 1);
    while (!t.empty() && space(t.back())) t.remove_suffix(1);
    while (!t.empty() && space(t.front())) t.remove_prefix(1);
    constexpr size_t kBytes = 1 + 4 * kParams;
    uint8_t bytes[kBytes] = {};
    if (t.empty() || t.size() > 2 * kBytes) {
        out.errors.push_back("1:1: error: neither jsfxr's JSON nor its share code");
        return false;
    }
    for (char c : t) {
        const char* digit = std::strchr(kAlphabet, c);
        if (c == 0 || digit == nullptr) {
            out.errors.push_back("1:1: error: a share code holds only base58 digits, not '" + std::string(1, c) + "'");
            return false;
        }
        // bytes = bytes * 58 + digit, big-endian.
        unsigned carry = unsigned(digit - kAlphabet);
        for (size_t k = kBytes; k-- > 0;) {
            carry += bytes[k] * 58u;
            bytes[k] = uint8_t(carry & 0xff);
            carry >>= 8;
        }
        if (carry != 0) {
            out.errors.push_back("1:1: error: a share code of more than 89 bytes");
            return false;
        }
    }
    s.wave = bytes[0];
    for (int i = 0; i < kParams; ++i) {
        const uint32_t bits = uint32_t(bytes[1 + 4 * i]) | uint32_t(bytes[2 + 4 * i]) << 8 |
                              uint32_t(bytes[3 + 4 * i]) << 16 | uint32_t(bytes[4 + 4 * i]) << 24;
        float f;
        std::memcpy(&f, &bits, sizeof f);
        s.p[i] = f;
    }
    return true;
}

double semitones(double ratio) { return 12 * std::log2(ratio); }

}  // namespace

Imported fromJsfxr(std::string_view text)
{
    Imported out;
    zek_sfx_defaults(&out.recipe);
    Sound s;
    for (int i = 0; i <= kParams; ++i) s.at[i] = "1:1";
    for (int i = 0; i < kParams; ++i) s.p[i] = kDefaults[i];
    size_t first = 0;
    while (first < text.size() && space(text[first])) ++first;
    if (!(first < text.size() && text[first] == '{' ? readJson(text, s, out) : readCode(text, s, out))) return out;
    const double* p = s.p;
    const auto& at = s.at;
    const auto set = [&](int index, double value, int from) { put(out, index, value, at[from], kNames[from]); };
    const auto say = [&](int from, const std::string& what) {
        out.warnings.push_back(at[from] + ": warning: " + kNames[from] + ": " + what);
    };

    // The wave. Its saw rises over the duty and falls over the rest: a
    // triangle at a duty of 0, a saw at 1. Its noise takes 32 values a
    // cycle, zeksfx's 2: 16 times the frequency.
    const double period = 100 / (p[4] * p[4] + 0.001);  // oversampled steps a cycle
    const double hz = kSub / period;
    const double dutyCycle = 0.5 - p[12] * 0.5;
    const int wave = int(s.wave);
    if (wave == 0) {
        out.recipe.value[ZEK_SFX_WAVE] = ZEK_SFX_SQUARE;
        set(ZEK_SFX_DUTY, 100 * dutyCycle, 12);
        set(ZEK_SFX_DUTY_SWEEP, -p[13] * 0.00005 * kSteps * 100, 13);
    } else if (wave == 1) {
        out.recipe.value[ZEK_SFX_WAVE] = dutyCycle > 0.25 ? ZEK_SFX_TRIANGLE : ZEK_SFX_SAW;
        if (dutyCycle > 0.05 && dutyCycle < 0.45)
            say(12, "a saw between a triangle and a saw: made a " + std::string(dutyCycle > 0.25 ? "triangle" : "saw"));
    } else if (wave == 2) {
        out.recipe.value[ZEK_SFX_WAVE] = ZEK_SFX_SINE;
    } else {
        out.recipe.value[ZEK_SFX_WAVE] = ZEK_SFX_NOISE;
        if (wave != 3)
            out.warnings.push_back(at[kParams] + ": warning: wave_type " + std::to_string(wave) +
                                   " is none of jsfxr's: made noise");
    }
    set(ZEK_SFX_FREQUENCY, wave == 3 ? 16 * hz : hz, 4);

    // The envelope: three stages of t^2 100000 steps; the punch rises the
    // sustain's start by twice its value.
    set(ZEK_SFX_ATTACK, p[0] * p[0] * 100000 / kSteps * 1000, 0);
    set(ZEK_SFX_SUSTAIN, p[1] * p[1] * 100000 / kSteps * 1000, 1);
    set(ZEK_SFX_DECAY, p[3] * p[3] * 100000 / kSteps * 1000, 3);
    set(ZEK_SFX_PUNCH, 200 * p[2], 2);

    // The slide: the period multiplied by 1 - ramp^3 / 100 a step, and that
    // by -dramp^3 / 10^6 more every step.
    const double mult = 1 - std::pow(p[6], 3) * 0.01;
    const double multSlide = -std::pow(p[7], 3) * 0.000001;
    set(ZEK_SFX_SLIDE, -semitones(mult) * kSteps, 6);
    set(ZEK_SFX_SLIDE_ACCEL, -12 / std::log(2.0) * multSlide / mult * kSteps * kSteps, 7);
    if (p[5] > 0) {
        const double lowest = kSub * (p[5] * p[5] + 0.001) / 100;
        if (lowest < hz)
            set(ZEK_SFX_MIN_FREQUENCY, lowest, 5);
        else
            say(5, "the cutoff is not below the frequency: left out");
    }

    // The vibrato: the period times 1 + sin(phase) strength / 2, the phase
    // speed^2 / 100 radians a step on.
    if (p[8] > 0) {
        const double amp = std::fmin(p[8] * 0.5, 0.99);
        set(ZEK_SFX_VIBRATO_DEPTH, semitones((1 + amp) / (1 - amp)) / 2, 8);
        set(ZEK_SFX_VIBRATO_RATE, p[9] * p[9] * 0.01 * kSteps / (2 * kPi), 9);
    }

    // The arpeggio: the period multiplied once, after (1 - speed)^2 20000 + 32 steps.
    if (p[10] != 0 && p[11] < 1) {
        const double change = p[10] >= 0 ? 1 - p[10] * p[10] * 0.9 : 1 + p[10] * p[10] * 10;
        set(ZEK_SFX_ARPEGGIO, -semitones(change), 10);
        set(ZEK_SFX_ARPEGGIO_TIME, ((1 - p[11]) * (1 - p[11]) * 20000 + 32) / kSteps * 1000, 11);
    }

    // The repeat: every (1 - speed)^2 20000 + 32 steps.
    if (p[14] > 0) set(ZEK_SFX_REPEAT, ((1 - p[14]) * (1 - p[14]) * 20000 + 32) / kSteps * 1000, 14);

    // The flanger: a copy offset^2 1020 oversampled steps later, moving by
    // ramp^2 of them a step.
    if (p[15] != 0 || p[16] != 0) {
        const double offset = p[15] * std::fabs(p[15]) * 1020, slide = p[16] * std::fabs(p[16]);
        set(ZEK_SFX_PHASER_OFFSET, std::fabs(offset) / kSub * 1000, 15);
        set(ZEK_SFX_PHASER_SWEEP, (offset < 0 ? -slide : slide) * kSteps / kSub * 1000, 16);
    }

    // The lowpass: two states at the oversampled rate, w = freq^3 / 10 a
    // step, so its corner is sqrt(w) radians a step; its damping gives
    // Q = sqrt(w) / damping; w multiplied by 1 + ramp / 10^4 a step.
    if (p[17] != 1) {
        const double w = std::pow(p[17], 3) * 0.1;
        const double damping = std::fmin(5 / (1 + p[19] * p[19] * 20) * (0.01 + w), 0.8);
        set(ZEK_SFX_LOWPASS, std::sqrt(w) * kSub / (2 * kPi), 17);
        set(ZEK_SFX_LOWPASS_SWEEP, 0.5 * std::log2(1 + p[18] * 0.0001) * kSub, 18);
        const double q = std::sqrt(w) / damping;
        if (q > 1 / std::sqrt(2.0))
            set(ZEK_SFX_RESONANCE, 100 * (0.5 + std::log2(q)) / std::log2(10 * std::sqrt(2.0)), 19);
    }

    // The highpass: one pole at the oversampled rate, freq^2 / 10 a step,
    // multiplied by 1 + ramp 0.0003 a step (not oversampled).
    if (p[20] > 0) {
        set(ZEK_SFX_HIGHPASS, p[20] * p[20] * 0.1 * kSub / (2 * kPi), 20);
        set(ZEK_SFX_HIGHPASS_SWEEP, std::log2(1 + p[21] * 0.0003) * kSteps, 21);
    }
    ZekSfxError e;
    if (zek_sfx_check(&out.recipe, &e) != 0) out.errors.push_back("1:1: error: " + std::string(e.message));
    inOrder(out.warnings);
    return out;
}

}  // namespace zek::sfx
