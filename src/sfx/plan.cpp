// SPDX-License-Identifier: Zlib
// A recipe's values in the synthesis's units, and the formulas of the slow
// values. Run once per segment at most, so clarity before speed.
#include "fixed.h"
#include "sfx_internal.h"
#include "sfx_plan.h"

namespace zek::sfx {

namespace {

constexpr int32_t kHeldOctaves = 16 * kOctave;  // a slide or a sweep stops this far from its start
constexpr uint32_t kTopIncrement = 1u << 31;    // half a cycle per sample: 11025 Hz
constexpr uint32_t kLowIncrement = uint32_t((uint64_t(1) << 32) / ZEK_RATE);    // 1 Hz
constexpr uint32_t kHighCutoff = uint32_t((uint64_t(10000) << 32) / ZEK_RATE);  // 10 kHz
constexpr int64_t kHundredthsHz = 100 * int64_t(ZEK_RATE);                      // per sample, in 32-bit fractions

// round(a * 2^bits / d) for 0 < d < 2^48, by long division, as many bits at
// a time as the remainder leaves room for: no intermediate overflows.
int64_t ratio(int64_t a, int bits, int64_t d)
{
    const bool negative = a < 0;
    const uint64_t n = negative ? uint64_t(0) - uint64_t(a) : uint64_t(a);
    const uint64_t u = uint64_t(d);
    uint64_t q = n / u, r = n % u;
    int room = 0;
    while ((u >> (62 - room)) == 0) ++room;  // r << room stays below 2^63
    for (int left = bits; left > 0;) {
        const int k = left < room ? left : room;
        r <<= k;
        q = (q << k) + r / u;
        r %= u;
        left -= k;
    }
    q += 2 * r >= u;
    return negative ? -int64_t(q) : int64_t(q);
}

int64_t clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

uint32_t cutoffOf(int64_t hundredthsHz) { return uint32_t(ratio(hundredthsHz, 32, kHundredthsHz)); }

// The slide's octaves tau samples into a period: slide tau + accel tau^2 / 2.
int32_t slideOctaves(const Plan& p, int64_t tau)
{
    const int64_t q40 = p.slide * tau + ((((p.accel * tau) >> 16) * tau) >> 1);
    return int32_t(clamp(q40 >> 16, -kHeldOctaves, kHeldOctaves));
}

// The increment tau samples into a period before the octaves: frequency
// moved by slide_hz tau + slide_hz_accel tau^2 / 2; through 0 Hz it rises
// again (the wave runs backwards, which sounds the same), never below 1 Hz.
int64_t baseAt(const Plan& p, int64_t tau)
{
    if (p.slideHz == 0 && p.accelHz == 0) return p.increment;
    const int64_t moved = ((p.slideHz * tau) >> 16) + ((((p.accelHz * tau) >> 16) * tau) >> 17);
    const int64_t base = clamp(int64_t(p.increment) + moved, -int64_t(kTopIncrement), int64_t(kTopIncrement));
    return base < 0 ? -base : base;
}

uint32_t incrementAt(const Plan& p, int32_t octaves, int64_t tau)
{
    return uint32_t(clamp(int64_t(scaleExp2(uint64_t(baseAt(p, tau)), octaves)), kLowIncrement, kTopIncrement));
}

// Where min_frequency ends the effect: the first sample at which the slide's
// frequency, in straight lines between the points where it is worked out
// (every kSegment samples from each period's start), is below it.
uint32_t endOf(const Plan& p)
{
    if (p.minIncrement == 0) return p.length;
    for (uint32_t n = 0; n < p.length;) {
        const uint32_t tau = p.repeat ? n % p.repeat : n;
        uint32_t len = p.length - n < kSegment ? p.length - n : kSegment;
        if (p.repeat && p.repeat - tau < len) len = p.repeat - tau;
        const int64_t a = incrementAt(p, slideOctaves(p, tau), tau);
        const int64_t b = incrementAt(p, slideOctaves(p, tau + len), tau + len);
        if (a < p.minIncrement) return n;
        if (b < p.minIncrement) return n + uint32_t((a - p.minIncrement) * len / (a - b)) + 1;
        n += len;
    }
    return p.length;
}

}  // namespace

Plan planOf(const ZekSfxRecipe& recipe)
{
    int64_t v[ZEK_SFX_PARAMS];
    for (int i = 0; i < ZEK_SFX_PARAMS; ++i) v[i] = held(i, recipe.value[i]);
    Plan p{};
    p.wave = int(v[ZEK_SFX_WAVE]);
    p.attack = uint32_t(samplesOf(v[ZEK_SFX_ATTACK]));
    p.sustain = uint32_t(samplesOf(v[ZEK_SFX_SUSTAIN]));
    p.decay = uint32_t(samplesOf(v[ZEK_SFX_DECAY]));
    p.length = p.attack + p.sustain + p.decay;
    p.top = p.sustain ? kUnity + ratio(v[ZEK_SFX_PUNCH], 24, 10000) : kUnity;
    p.level = p.sustain ? ratio(v[ZEK_SFX_SUSTAIN_LEVEL], 24, 10000) : kUnity;
    p.increment = cutoffOf(v[ZEK_SFX_FREQUENCY]);
    p.minIncrement = cutoffOf(v[ZEK_SFX_MIN_FREQUENCY]);
    p.slide = ratio(v[ZEK_SFX_SLIDE], 40, 1200 * int64_t(ZEK_RATE));
    p.accel = ratio(v[ZEK_SFX_SLIDE_ACCEL], 56, 1200 * int64_t(ZEK_RATE) * ZEK_RATE);
    p.slideHz = ratio(v[ZEK_SFX_SLIDE_HZ], 48, 100 * int64_t(ZEK_RATE) * ZEK_RATE);
    p.accelHz = ratio(v[ZEK_SFX_SLIDE_HZ_ACCEL], 64, 100 * int64_t(ZEK_RATE) * ZEK_RATE) / ZEK_RATE;
    p.vibratoDepth = ratio(v[ZEK_SFX_VIBRATO_DEPTH], 24, 1200);
    p.vibratoStep = uint64_t(ratio(v[ZEK_SFX_VIBRATO_RATE], 32, kHundredthsHz));
    p.arpeggio = int32_t(ratio(v[ZEK_SFX_ARPEGGIO], 24, 1200));
    p.arpeggioAt = uint32_t(samplesOf(v[ZEK_SFX_ARPEGGIO_TIME]));
    p.repeat = uint32_t(samplesOf(v[ZEK_SFX_REPEAT]));
    p.duty = v[ZEK_SFX_DUTY];
    p.dutySweep = v[ZEK_SFX_DUTY_SWEEP];
    p.lowpass = cutoffOf(v[ZEK_SFX_LOWPASS]);
    p.highpass = cutoffOf(v[ZEK_SFX_HIGHPASS]);
    p.lowpassSweep = ratio(v[ZEK_SFX_LOWPASS_SWEEP], 40, kHundredthsHz);
    p.highpassSweep = ratio(v[ZEK_SFX_HIGHPASS_SWEEP], 40, kHundredthsHz);
    // Q from 1/sqrt(2) (flat) at 0 % to 10 at 100 %, evenly in octaves:
    // 1/Q = 2^(1/2 - r log2(10 sqrt(2))), and log2(10 sqrt(2)) 2^24 / 10000 is 6412.
    p.damping = int64_t(scaleExp2(kUnity, int32_t(kOctave / 2 - v[ZEK_SFX_RESONANCE] * 6412)));
    p.phaser = v[ZEK_SFX_PHASER_OFFSET] != 0 || v[ZEK_SFX_PHASER_SWEEP] != 0;
    p.phaserOffset = v[ZEK_SFX_PHASER_OFFSET];
    p.phaserSweep = v[ZEK_SFX_PHASER_SWEEP];
    p.noiseSeed = uint32_t(v[ZEK_SFX_SEED]);
    // 32767 10^(dB / 20) = 32767 2^(dB log2(10) / 20), rounded; log2(10) / 20
    // octaves per dB are 27866.56 Q24 per hundredth of a dB.
    p.peak = int32_t((scaleExp2(2 * 32767, int32_t(v[ZEK_SFX_VOLUME] * 2786656 / 100)) + 1) / 2);
    p.byRms = v[ZEK_SFX_VOLUME_OF] == ZEK_SFX_RMS;
    p.pitchMoves = p.slide != 0 || p.accel != 0 || p.slideHz != 0 || p.accelHz != 0 || p.vibratoDepth != 0;
    p.end = endOf(p);
    p.loop = v[ZEK_SFX_LOOP] != 0;
    p.fadeIn = !p.loop && p.attack < kEdge;
    p.fadeOut = !p.loop && (p.decay < kEdge || p.end < p.length);
    return p;
}

uint32_t pitchAt(const Plan& p, uint32_t tau, uint32_t t, bool arpeggio)
{
    int32_t octaves = slideOctaves(p, tau) + (arpeggio ? p.arpeggio : 0);
    if (p.vibratoDepth != 0) octaves += int32_t((p.vibratoDepth * sine(uint32_t(p.vibratoStep * t))) >> 19);
    return incrementAt(p, octaves, tau);
}

int32_t gainAt(const Plan& p, uint32_t i)
{
    int64_t g;
    if (i < p.attack)
        g = p.top * i / p.attack;
    else if (i < p.attack + p.sustain)
        g = p.top - (p.top - p.level) * (i - p.attack) / p.sustain;
    else if (p.decay == 0)
        g = 0;
    else {
        // (1 - t)^2 across the decay.
        const int64_t r = p.length - i;
        g = p.level * r * r / (int64_t(p.decay) * p.decay);
    }
    if (p.fadeIn && i < kEdge) g = g * i / kEdge;
    if (p.fadeOut && p.end - i < kEdge) g = g * (p.end - i) / kEdge;
    return int32_t(g);
}

uint32_t nextMark(const Plan& p, uint32_t n, uint32_t tau)
{
    const uint32_t start = n - tau;  // of the period
    const uint32_t marks[] = {
        p.attack,
        p.attack + p.sustain,
        p.fadeIn ? kEdge : 0,
        p.fadeOut && p.end > kEdge ? p.end - kEdge : 0,
        p.repeat ? start + p.repeat : 0,
        p.arpeggio && tau < p.arpeggioAt ? start + p.arpeggioAt : 0,
    };
    uint32_t next = p.end;
    for (uint32_t m : marks)
        if (m > n && m < next) next = m;
    return next;
}

uint32_t cutoffAt(uint32_t cutoff, int64_t sweep, uint32_t t)
{
    const int32_t octaves = int32_t(clamp((sweep * t) >> 16, -kHeldOctaves, kHeldOctaves));
    return uint32_t(clamp(int64_t(scaleExp2(cutoff, octaves)), kLowIncrement, kHighCutoff));
}

uint32_t thresholdAt(const Plan& p, uint32_t tau)
{
    const int64_t duty = clamp(p.duty + p.dutySweep * tau / ZEK_RATE, 100, 9900);
    return uint32_t((uint64_t(duty) << 32) / 10000);
}

// The pitch of a loop moved so that a whole number of cycles fills it, the
// nearest to the cycles it turned: at most half a cycle over the effect.
uint32_t wholeCycles(uint32_t increment, uint64_t turned)
{
    const uint64_t cycles = (turned + (uint64_t(1) << 31)) >> 32;
    if (cycles == 0) return increment;  // shorter than half a cycle: nothing to round to
    const uint64_t factor = uint64_t(ratio(int64_t(cycles << 24), 32, int64_t(turned >> 8)));  // Q32
    return uint32_t((increment * factor + (uint64_t(1) << 31)) >> 32);
}

uint32_t delayAt(const Plan& p, uint32_t t)
{
    // (offset + sweep t / rate) ms at 22.05 samples a ms.
    return uint32_t(clamp((p.phaserOffset * ZEK_RATE + p.phaserSweep * t) / 100000, 0, kRing - 1));
}

}  // namespace zek::sfx
