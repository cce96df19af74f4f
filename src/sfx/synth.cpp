// SPDX-License-Identifier: Zlib
// The synthesis: a recipe into samples, in integers only.
//
// The effect is made in segments of at most kSegment samples, cut wherever
// something jumps or bends (plan.h). At both ends of a segment the slow
// values are worked out from their formulas; inside it the phase increment
// and the gain move in straight lines. Every sample then takes an
// oscillator, the filters, the phaser and the gain into a work sample, and a
// last pass scales the work samples so that the loudest becomes exactly the
// recipe's volume: the effect never clips.
//
// Oscillators swing through 2^20 from their lowest to their highest value,
// with a mean of 0; everything after them stays well within 32 bits.
#include "fixed.h"
#include "internal.h"
#include "plan.h"

namespace zek::sfx {

namespace {

// The next value of the noise generator (xorshift32: never 0 after not 0).
uint32_t nextNoise(uint32_t x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// The noise generator's first state for a seed: the seed mixed (the
// finishing step of MurmurHash3), and never 0.
uint32_t firstNoise(uint32_t seed)
{
    uint32_t h = seed + 0x9e3779b9u;
    h = (h ^ (h >> 16)) * 0x85ebca6bu;
    h = (h ^ (h >> 13)) * 0xc2b2ae35u;
    h ^= h >> 16;
    return h != 0 ? h : 1;
}

// Products of two samples or states, in 64 bits whatever Wide is.
template <typename Wide> Wide product(Wide a, Wide b, int shift) { return Wide((int64_t(a) * b) >> shift); }

// The oscillator. Wide holds every sample and state here and below; each of
// them stays within 32 bits, so 32 and 64 bits give the same results.
template <typename Wide> struct Oscillator {
    uint32_t phase;      // a fraction of a cycle
    uint32_t increment;  // of the phase, per sample
    int32_t step;        // of the increment, per sample
    uint32_t threshold;  // square: high while the phase is below it
    Wide low, high;      // square: its levels, 2^20 apart, so that their mean is 0
    uint32_t noise;      // noise: the generator's state
    Wide held;           // noise: the value that stands until the next half cycle
};

// The lowpass: a zero-delay-feedback state-variable filter, whose two
// integrators are trapezoidal. With g = tan(pi cutoff / rate), k = 1/Q, a
// sample x gives
//   v1 = (ic1 + g (x - ic2)) / (1 + g (g + k)),  v2 = ic2 + g v1,
//   ic1 = 2 v1 - ic1,  ic2 = 2 v2 - ic2,
// and v2 is the output: three multiplications, stable at every cutoff.
// The highpass: one pole, zero-delay feedback, with G = g / (1 + g):
//   u = G (x - s),  s = 2 u + s (after x - u - s is the output).
template <typename Wide> struct Filters {
    Wide lowG;      // g, Q24
    Wide lowA;      // 1 / (1 + g (g + k)), Q30
    Wide ic1, ic2;  // the lowpass's states
    Wide highG;     // G, Q30
    Wide highS;     // the highpass's state
};

template <typename Wide> struct Voice {
    Oscillator<Wide> osc;
    Filters<Wide> filters;
    Wide gain, gainStep;  // Q24, and per sample
    Wide peak;            // the largest magnitude so far, less one if below 0
    uint32_t write;       // phaser: where the next sample goes
    uint32_t delay;       // phaser: how far back it reads
    int32_t ring[kRing];  // phaser: the samples of the last 46 ms
};

template <int Wave, typename Wide> Wide oscillate(Oscillator<Wide>& o)
{
    const uint32_t ph = o.phase;
    o.phase = ph + o.increment;
    o.increment += uint32_t(o.step);
    if (Wave == ZEK_SFX_SQUARE) return ph < o.threshold ? o.high : o.low;
    if (Wave == ZEK_SFX_TRIANGLE) {
        const int32_t s = int32_t(ph + 0x40000000u);
        return Wide((s ^ (s >> 31)) >> 11) - (1 << 19);
    }
    if (Wave == ZEK_SFX_SAW) return Wide(int32_t(ph) >> 12);
    if (Wave == ZEK_SFX_SINE) return Wide(kSineWave.at[ph >> 20]);
    // Noise: a new value every half cycle.
    if ((o.phase ^ ph) >> 31) {
        o.noise = nextNoise(o.noise);
        o.held = Wide(int32_t(o.noise) >> 12);
    }
    return o.held;
}

// One segment. The state is copied into locals, which the stores into work
// cannot alias, so that it stays in registers.
template <int Wave, bool Low, bool High, bool Phaser, typename Wide>
void run(Voice<Wide>& v, int32_t* work, uint32_t len)
{
    Oscillator<Wide> o = v.osc;
    Filters<Wide> f = v.filters;
    Wide gain = v.gain, peak = v.peak;
    const Wide gainStep = v.gainStep;
    uint32_t write = v.write;
    const uint32_t delay = v.delay;
#pragma GCC unroll 4
    for (int32_t* const end = work + len; work != end; ++work) {
        Wide x = oscillate<Wave>(o);
        if (Low) {
            const Wide v1 = product(f.lowA, f.ic1 + product(f.lowG, x - f.ic2, 24), 30);
            const Wide v2 = f.ic2 + product(f.lowG, v1, 24);
            f.ic1 = 2 * v1 - f.ic1;
            f.ic2 = 2 * v2 - f.ic2;
            x = v2;
        }
        if (High) {
            const Wide u = product(f.highG, x - f.highS, 30);
            const Wide below = u + f.highS;
            f.highS = below + u;
            x -= below;
        }
        if (Phaser) {
            v.ring[write % kRing] = int32_t(x);
            x += v.ring[(write - delay) % kRing];
            ++write;
        }
        const Wide y = product(x, gain, 24);
        gain += gainStep;
        const Wide magnitude = y ^ (y >> 31);  // |y|, or |y| - 1 below 0
        peak = magnitude > peak ? magnitude : peak;
        *work = int32_t(y);
    }
    v.osc = o;
    v.filters = f;
    v.gain = gain;
    v.peak = peak;
    v.write = write;
}

template <typename Wide> using Run = void (*)(Voice<Wide>&, int32_t*, uint32_t);

template <int Wave, typename Wide>
constexpr Run<Wide> kRunsOf[8] = {
    run<Wave, false, false, false, Wide>, run<Wave, false, false, true, Wide>, run<Wave, false, true, false, Wide>,
    run<Wave, false, true, true, Wide>,   run<Wave, true, false, false, Wide>, run<Wave, true, false, true, Wide>,
    run<Wave, true, true, false, Wide>,   run<Wave, true, true, true, Wide>,
};

template <typename Wide> Run<Wide> runOf(const Plan& p)
{
    const int features = (p.lowpass ? 4 : 0) | (p.highpass ? 2 : 0) | (p.phaser ? 1 : 0);
    switch (p.wave) {
    case ZEK_SFX_SQUARE: return kRunsOf<ZEK_SFX_SQUARE, Wide>[features];
    case ZEK_SFX_TRIANGLE: return kRunsOf<ZEK_SFX_TRIANGLE, Wide>[features];
    case ZEK_SFX_SAW: return kRunsOf<ZEK_SFX_SAW, Wide>[features];
    case ZEK_SFX_SINE: return kRunsOf<ZEK_SFX_SINE, Wide>[features];
    default: return kRunsOf<ZEK_SFX_NOISE, Wide>[features];
    }
}

template <typename Wide> void tune(const Plan& p, Filters<Wide>& f, uint32_t t)
{
    if (p.lowpass) {
        const int64_t g = tanOfCutoff(cutoffAt(p.lowpass, p.lowpassSweep, t));
        f.lowG = Wide(g);
        f.lowA = Wide((int64_t(1) << 54) / (kUnity + ((g * (g + p.damping)) >> 24)));
    }
    if (p.highpass) {
        const int64_t g = tanOfCutoff(cutoffAt(p.highpass, p.highpassSweep, t));
        f.highG = Wide((g << 30) / (kUnity + g));
    }
}

// The work samples scaled so that the largest magnitude becomes peak: x
// times peak / loudest, rounded. run() finds the largest magnitude less one
// below 0, so the loudest is that or one more; dividing by one more still
// gives exactly peak to both where the loudest is large (a work sample
// swings through 2^20 or so), and a quiet effect is searched.
void scale(const int32_t* work, uint32_t n, int32_t peak, int64_t found, int16_t* out)
{
    int64_t loudest = found + 1;
    if (found < (int64_t(1) << 17)) {
        loudest = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const int64_t m = work[i] < 0 ? -int64_t(work[i]) : work[i];
            loudest = m > loudest ? m : loudest;
        }
    }
    const int64_t factor = loudest ? (int64_t(peak) << 32) / loudest : 0;
#pragma GCC unroll 4
    for (uint32_t i = 0; i < n; ++i) out[i] = int16_t((work[i] * factor + (int64_t(1) << 31)) >> 32);
}

}  // namespace

template <typename Wide> uint32_t renderAs(const ZekSfxRecipe& recipe, int16_t* out, int32_t* work)
{
    const Plan p = planOf(recipe);
    Voice<Wide> v{};
    v.osc.noise = nextNoise(firstNoise(p.noiseSeed));
    v.osc.held = Wide(int32_t(v.osc.noise) >> 12);
    const Run<Wide> segment = runOf<Wide>(p);
    uint32_t increment = 0, tau = 0, mark = nextMark(p, 0, 0);
    int32_t gain = gainAt(p, 0);
    bool arpeggioBefore = false;
    for (uint32_t n = 0; n < p.end;) {
        const uint32_t next = mark - n < kSegment ? mark : n + kSegment;
        const uint32_t len = next - n;
        // The values at a segment's end are those at the next one's start,
        // unless the pitch jumps there (a repeat, the arpeggio).
        const bool arpeggio = p.arpeggio != 0 && tau >= p.arpeggioAt;
        if (n == 0 || tau == 0 || arpeggio != arpeggioBefore) increment = pitchAt(p, tau, n, arpeggio);
        arpeggioBefore = arpeggio;
        const uint32_t nextIncrement = p.pitchMoves ? pitchAt(p, tau + len, next, arpeggio) : increment;
        const int32_t nextGain = gainAt(p, next);
        v.osc.increment = increment;
        v.osc.step = int32_t((int64_t(nextIncrement) - increment) / len);
        v.gain = gain;
        v.gainStep = (nextGain - gain) / int32_t(len);
        increment = nextIncrement;
        gain = nextGain;
        if (p.wave == ZEK_SFX_SQUARE && (n == 0 || tau == 0 || p.dutySweep)) {
            v.osc.threshold = thresholdAt(p, tau);
            v.osc.low = -Wide(v.osc.threshold >> 12);
            v.osc.high = v.osc.low + (1 << 20);
        }
        if (n == 0 || p.lowpassSweep || p.highpassSweep) tune(p, v.filters, n);
        if (p.phaser && (n == 0 || p.phaserSweep)) v.delay = delayAt(p, n);
        segment(v, work + n, len);
        n = next;
        tau += len;
        if (tau == p.repeat) tau = 0;
        if (n == mark) mark = nextMark(p, n, tau);
    }
    scale(work, p.end, p.peak, int64_t(v.peak), out);
    return p.end;
}

template uint32_t renderAs<int32_t>(const ZekSfxRecipe&, int16_t*, int32_t*);
template uint32_t renderAs<int64_t>(const ZekSfxRecipe&, int16_t*, int32_t*);

}  // namespace zek::sfx

using namespace zek::sfx;

extern "C" uint32_t zek_sfx_length(const ZekSfxRecipe* recipe)
{
    return uint32_t(samplesOf(held(ZEK_SFX_ATTACK, recipe->value[ZEK_SFX_ATTACK])) +
                    samplesOf(held(ZEK_SFX_SUSTAIN, recipe->value[ZEK_SFX_SUSTAIN])) +
                    samplesOf(held(ZEK_SFX_DECAY, recipe->value[ZEK_SFX_DECAY])));
}

extern "C" uint32_t zek_sfx_render(const ZekSfxRecipe* recipe, int16_t* out, int32_t* work)
{
    // The machine's word: no sign extensions in the inner loops where it is 64 bits.
    if (sizeof(void*) >= 8) return renderAs<int64_t>(*recipe, out, work);
    return renderAs<int32_t>(*recipe, out, work);
}
