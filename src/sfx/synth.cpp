// SPDX-License-Identifier: Zlib
// The synthesis: a recipe into samples, in integers only.
//
// The effect is made in segments of at most kSegment samples, cut wherever
// something jumps or bends (sfx_plan.h). At both ends of a segment the slow
// values are worked out from their formulas; inside it the phase increment
// and the gain move in straight lines. Every sample then takes an
// oscillator, the filters, the phaser and the gain into a work sample, and a
// last pass scales the work samples so that the loudest becomes exactly the
// recipe's volume: the effect never clips.
//
// Oscillators swing through 2^20 from their lowest to their highest value,
// with a mean of 0; everything after them stays well within 32 bits.
#include "fixed.h"
#include "sfx_internal.h"
#include "sfx_plan.h"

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
    uint32_t phase;       // a fraction of a cycle
    uint32_t increment;   // of the phase, per sample
    int32_t step;         // of the increment, per sample
    uint32_t reciprocal;  // 2^47 / the increment in the middle of the segment: distances in samples
    uint32_t reach[2];    // the phase within which an edge may touch a sample, one or two samples of the segment's
    uint32_t span[2];     // twice reach, or all phases where that is a whole cycle
    uint32_t threshold;   // square: high while the phase is below it
    Wide low, high;       // square: its levels, 2^20 apart, so that their mean is 0
    uint32_t noise;       // noise: the generator's state
    Wide held;            // noise: the value that stands until the next half cycle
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

// Whether the sample at phase ph may lie within samples (1 or 2) of an
// edge: one addition and one comparison for the many samples far from it.
template <typename Wide>
[[gnu::always_inline]] inline bool near(const Oscillator<Wide>& o, uint32_t ph, uint32_t edge, int samples)
{
    return uint32_t(edge - ph + o.reach[samples - 1]) <= o.span[samples - 1];
}

// How close the sample at phase ph is to an edge of the wave at phase edge:
// one less the distance in samples, Q15, within a sample of the edge, else
// 0; after says on which side. The distance is the phase's over the
// increment, by the segment's reciprocal.
template <typename Wide>
[[gnu::always_inline]] inline int32_t closeness(const Oscillator<Wide>& o, uint32_t ph, uint32_t edge, bool& after)
{
    after = false;
    if (!near(o, ph, edge, 1)) return 0;
    const uint32_t past = ph - edge, ahead = edge - ph;
    after = past < o.increment;
    if (!after && ahead > o.increment) return 0;
    const int32_t u = 32768 - int32_t((uint64_t(after ? past : ahead) * o.reciprocal) >> 32);
    return u > 0 ? u : 0;
}

// The band limit of a rising step of 2^20 at edge: the step smoothed by a
// cubic B-spline, whose spectrum falls as sinc^4, so that the harmonics
// above half the rate, which would fold back as aliases, are mostly gone.
// The samples within two of the step move towards each other by 2^20 r(d),
// d their distance from it in samples (kStepResidual, interpolated). A
// sample may lie within two of the step both ahead and past it, a cycle apart.
[[gnu::always_inline]] inline int32_t smoothed(uint32_t distance, uint32_t reciprocal)
{
    const uint32_t d = uint32_t((uint64_t(distance) * reciprocal) >> 32);  // Q15
    if (d >= 2 << 15) return 0;
    const int32_t* r = kStepResidual.at + (d >> 7);
    return r[0] + (((r[1] - r[0]) * int32_t(d & 127)) >> 7);
}

template <typename Wide> [[gnu::always_inline]] inline Wide step(const Oscillator<Wide>& o, uint32_t ph, uint32_t edge)
{
    if (!near(o, ph, edge, 2)) return 0;
    const uint32_t past = ph - edge, ahead = edge - ph, within = 2 * o.increment - 1;
    Wide r = 0;
    if (ahead != 0 && ahead <= within) r += smoothed(ahead, o.reciprocal);
    if (past <= within) r -= smoothed(past, o.reciprocal);
    return r;
}

// The band limit of a corner where the slope rises by 2^22 a cycle, the
// triangle's (polyBLAMP): the samples within one of it rise by the slope's
// change in a sample times (1 - x)^3 / 6.
template <typename Wide>
[[gnu::always_inline]] inline Wide corner(const Oscillator<Wide>& o, uint32_t ph, uint32_t edge)
{
    bool after;
    const int32_t u = closeness(o, ph, edge, after);
    const int64_t cube = int64_t((u * u) >> 15) * u;   // Q30
    return Wide((cube * (o.increment / 6144)) >> 30);  // 2^22 increment / 2^32, over 6
}

template <int Wave, typename Wide> [[gnu::always_inline]] inline Wide oscillate(Oscillator<Wide>& o)
{
    const uint32_t ph = o.phase;
    Wide y = 0;
    if (Wave == ZEK_SFX_SQUARE) y = (ph < o.threshold ? o.high : o.low) + step(o, ph, 0) - step(o, ph, o.threshold);
    if (Wave == ZEK_SFX_TRIANGLE) {
        const int32_t s = int32_t(ph + 0x40000000u);
        y = Wide((s ^ (s >> 31)) >> 11) - (1 << 19) + corner(o, ph, 0xc0000000u) - corner(o, ph, 0x40000000u);
    }
    if (Wave == ZEK_SFX_SAW) y = Wide(int32_t(ph) >> 12) - step(o, ph, 0x80000000u);
    if (Wave == ZEK_SFX_SINE) y = Wide(kSineWave.at[ph >> 20]);
    o.phase = ph + o.increment;
    o.increment += uint32_t(o.step);
    if (Wave != ZEK_SFX_NOISE) return y;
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

// The loudest work sample of an effect that is silence: 60 dB below a
// wave's swing, as a wave at half the rate, whose samples all fall near its
// zero crossings, or one filtered away. Raised to the volume it would be an
// offset or a whine; it stays silence.
constexpr int64_t kSilence = (1 << 19) / 1000;

// The floor of the square root of x.
uint64_t squareRoot(uint64_t x)
{
    uint64_t root = 0;
    for (uint64_t bit = uint64_t(1) << 62; bit != 0; bit >>= 2) {
        if (x >= root + bit) {
            x -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
    }
    return root;
}

// The factor, Q32, that brings the root mean square of the work samples to
// rms: the squares summed with the samples shifted below 2^20, so that the
// sum of 30 s of them stays within 64 bits.
int64_t rmsFactor(const int32_t* work, uint32_t n, int32_t rms, int64_t loudest)
{
    int shift = 0;
    while ((loudest >> shift) >= (1 << 20)) ++shift;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const int64_t w = work[i] >> shift;
        sum += uint64_t(w * w);
    }
    const uint64_t root = squareRoot(sum / n);
    return root ? ((int64_t(rms) << 32) >> shift) / int64_t(root) : 0;
}

// The work samples scaled so that the largest magnitude becomes peak (or
// the RMS becomes it, with byRms, the loudest held at full scale): x times
// the factor, rounded. run() finds the largest magnitude less one below 0,
// so the loudest is that or one more; dividing by one more still gives
// exactly peak to both where the loudest is large (a work sample swings
// through 2^20 or so), and a quiet effect is searched.
void scale(const int32_t* work, uint32_t n, const Plan& p, int64_t found, int16_t* out)
{
    int64_t loudest = found + 1;
    if (found < (int64_t(1) << 17)) {
        loudest = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const int64_t m = work[i] < 0 ? -int64_t(work[i]) : work[i];
            loudest = m > loudest ? m : loudest;
        }
    }
    int64_t factor = 0;
    if (loudest >= kSilence && !p.byRms) factor = (int64_t(p.peak) << 32) / loudest;
    if (loudest >= kSilence && p.byRms) {
        const int64_t most = (int64_t(32767) << 32) / loudest;
        factor = rmsFactor(work, n, p.peak, loudest);
        factor = factor < most ? factor : most;
    }
#pragma GCC unroll 4
    for (uint32_t i = 0; i < n; ++i) out[i] = int16_t((work[i] * factor + (int64_t(1) << 31)) >> 32);
}

}  // namespace

// The effect, segment by segment, into work; returns the phase turned in
// all, in cycles Q32.
template <typename Wide> uint64_t walk(const Plan& p, Voice<Wide>& v, Run<Wide> segment, int32_t* work)
{
    uint64_t turned = 0;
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
        // A loop's gain runs into its start's.
        const int32_t nextGain = gainAt(p, p.loop && next == p.end ? 0 : next);
        v.osc.increment = increment;
        v.osc.step = int32_t((int64_t(nextIncrement) - increment) / len);
        if (p.wave != ZEK_SFX_SINE && p.wave != ZEK_SFX_NOISE) {
            v.osc.reciprocal = uint32_t((uint64_t(1) << 47) / ((uint64_t(increment) + nextIncrement) / 2));
            const uint64_t most = increment > nextIncrement ? increment : nextIncrement;
            for (unsigned k = 0; k < 2; ++k) {
                const uint64_t reach = (k + 1) * most;
                v.osc.reach[k] = uint32_t(reach < (1u << 31) ? reach : 1u << 31);
                v.osc.span[k] = reach < (1u << 31) ? 2 * v.osc.reach[k] : ~0u;
            }
        }
        turned += uint64_t(int64_t(len) * increment + int64_t(v.osc.step) * (len * (len - 1) / 2));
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
    return turned;
}

template <typename Wide> uint32_t renderAs(const ZekSfxRecipe& recipe, int16_t* out, int32_t* work)
{
    Plan p = planOf(recipe);
    Voice<Wide> v{};
    v.osc.noise = nextNoise(firstNoise(p.noiseSeed));
    v.osc.held = Wide(int32_t(v.osc.noise) >> 12);
    const Run<Wide> segment = runOf<Wide>(p);
    if (p.loop) {
        // A first time through counts the cycles and leaves the oscillator,
        // the filters, the phaser and the noise as the loop's end leaves
        // them; the second, in whole cycles, is kept, so that its last
        // sample runs into its first.
        p.increment = wholeCycles(p.increment, walk(p, v, segment, work));
        v.peak = 0;
    }
    walk(p, v, segment, work);
    scale(work, p.end, p, int64_t(v.peak), out);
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
