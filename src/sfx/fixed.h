// SPDX-License-Identifier: Zlib
// The fixed-point arithmetic of the synthesis: exponentials, sines and
// tangents from tables, in integers only, so that every platform computes
// the same bits. Octaves are Q24 (1 << 24 is one octave); phases and cutoffs
// are unsigned 32-bit fractions of a cycle or of the sample rate.
#ifndef ZEK_SFX_FIXED_H
#define ZEK_SFX_FIXED_H

#include <cstdint>

namespace zek::sfx {

constexpr int32_t kOctave = 1 << 24;

// base * 2^(octaves / 2^24), truncated; base below 2^32, octaves within
// +-29 octaves. Relative error below 10^-6 (the table's interpolation).
uint64_t scaleExp2(uint64_t base, int32_t octaves);

// 2^19 * sin(2 pi phase / 2^32), linearly interpolated over 256 steps.
int32_t sine(uint32_t phase);

// 2^24 * tan(pi cutoff / 2^32) for a cutoff below 127/256 of the sample
// rate (cutoff / 2^32 is the fraction of it), linearly interpolated.
int64_t tanOfCutoff(uint32_t cutoff);

// One cycle of the sine wave in 4096 steps, each the interpolated sine at
// its middle: the sine oscillator reads it without interpolating.
struct SineWave {
    int32_t at[4096];  // sine((i << 20) + (1 << 19))
};
extern const SineWave kSineWave;

// The band limit of a step of 2^20, at 512 distances from it: the amount
// r(d) 2^20 by which the samples d samples (i / 256) either side of it move
// towards each other, the step smoothed by a cubic B-spline:
// r(d) = 1/2 - 2d/3 + d^3/3 - d^4/8 within one sample, (2 - d)^4 / 24 within two.
struct StepResidual {
    int32_t at[513];
};
extern const StepResidual kStepResidual;

}  // namespace zek::sfx

#endif
