// SPDX-License-Identifier: Zlib
// A recipe as the synthesis uses it: its values in samples and fixed-point
// steps, and the formulas of what moves slowly (pitch, gain, cutoffs, duty,
// the phaser's delay), worked out at the ends of each segment of at most
// kSegment samples.
//
// Scales: a phase or a phase increment is a fraction of a cycle in 32 bits;
// octaves are Q24 (fixed.h); gains are Q24; cutoffs are fractions of the
// sample rate in 32 bits.
#ifndef ZEK_SFX_PLAN_H
#define ZEK_SFX_PLAN_H

#include "zeksfx.h"

#include <cstdint>

namespace zek::sfx {

constexpr uint32_t kSegment = 32;    // samples at most between two workings-out of the slow values
constexpr uint32_t kEdge = 44;       // 2 ms: the fade-in or fade-out of an end the envelope leaves abrupt
constexpr uint32_t kRing = 1024;     // the phaser's delay line: delays up to 1023 samples (46 ms)
constexpr int32_t kUnity = 1 << 24;  // a gain of one, Q24

struct Plan {
    int wave;
    uint32_t attack, sustain, decay, length;  // samples; length is their sum
    uint32_t end;                             // samples made: length, or less where min_frequency ends the effect
    int64_t top;                              // the gain at the start of the sustain (with the punch)
    int64_t level;                            // the gain at the end of the sustain, where the decay starts
    uint32_t increment;                       // the phase increment of frequency
    uint32_t minIncrement;                    // of min_frequency; 0: none
    int64_t slide;                            // Q40 octaves per sample
    int64_t accel;                            // Q56 octaves per sample^2
    int64_t slideHz;                          // of the increment, per sample, Q16
    int64_t accelHz;                          // of the increment, per sample^2, Q32
    int64_t vibratoDepth;                     // Q24 octaves
    uint64_t vibratoStep;                     // vibrato cycles per sample, Q32
    int32_t arpeggio;                         // Q24 octaves; 0: none
    uint32_t arpeggioAt;                      // samples into each period
    uint32_t repeat;                          // samples; 0: none
    int64_t duty, dutySweep;                  // hundredths of a percent, and of a percent per second
    uint32_t lowpass, highpass;               // cutoffs; 0: off
    int64_t lowpassSweep, highpassSweep;      // Q40 octaves per sample
    int64_t damping;                          // the lowpass's 1/Q, Q24
    bool phaser;
    int64_t phaserOffset, phaserSweep;  // hundredths of a ms, and of a ms per second
    uint32_t noiseSeed;
    int32_t peak;          // what the loudest sample becomes, or the RMS with byRms
    bool byRms;            // the volume sets the RMS, the loudest held at full scale
    bool fadeIn, fadeOut;  // the ends the envelope leaves abrupt get a kEdge fade
    bool loop;             // made to be played in a loop: no fades, whole cycles, the states carried over the seam
    bool pitchMoves;       // slide, acceleration or vibrato
};

Plan planOf(const ZekSfxRecipe& recipe);

// The phase increment tau samples into a period (of repeat), t samples into
// the effect, with the arpeggio's jump or without.
uint32_t pitchAt(const Plan& p, uint32_t tau, uint32_t t, bool arpeggio);

// The gain at sample i: the envelope, with the fades at abrupt ends.
int32_t gainAt(const Plan& p, uint32_t i);

// The first sample after n (tau samples into its period) at which a slow
// value jumps or bends: a stage of the envelope, a fade, a repeat, the
// arpeggio, the end.
uint32_t nextMark(const Plan& p, uint32_t n, uint32_t tau);

// A filter's cutoff t samples in, with its sweep, held within 1 Hz to 10 kHz.
uint32_t cutoffAt(uint32_t cutoff, int64_t sweep, uint32_t t);

// The square's duty tau samples into a period: the phase below which it is high.
uint32_t thresholdAt(const Plan& p, uint32_t tau);

// A loop's phase increment, moved so that a whole number of cycles fills
// it: the nearest to turned, the phase it turned in all (cycles, Q32).
uint32_t wholeCycles(uint32_t increment, uint64_t turned);

// The phaser's delay t samples in, in samples.
uint32_t delayAt(const Plan& p, uint32_t t);

// The effect rendered with Wide, a signed integer type of 32 or 64 bits, for
// the samples and states of the inner loops: the results are the same bits
// either way (every value stays within 32 bits), and zek_sfx_render takes
// the one of the machine's word. The tests and the fuzz target compare both.
template <typename Wide> uint32_t renderAs(const ZekSfxRecipe& recipe, int16_t* out, int32_t* work);

}  // namespace zek::sfx

#endif
