// SPDX-License-Identifier: Zlib
// What the files of the sound-effect library share among themselves.
#ifndef ZEK_SFX_INTERNAL_H
#define ZEK_SFX_INTERNAL_H

#include "zeksfx.h"

#include <cstddef>
#include <cstdint>

namespace zek::sfx {

// "square" to "noise" for ZEK_SFX_SQUARE to ZEK_SFX_NOISE.
const char* waveName(int64_t wave);

// "off" or "on" for a loop of 0 or 1.
const char* switchName(int64_t on);

// "peak" or "rms" for what the volume sets.
const char* levelName(int64_t of);

// Hundredths as the text writes them: "880", "-12.5", "0.25". out holds 24 bytes.
void formatHundredths(int64_t value, char* out);

// Samples of a time in hundredths of a millisecond, rounded half up.
int64_t samplesOf(int64_t hundredthsMs);

// value held within the parameter's range.
int64_t held(int index, int64_t value);

// The first fault of a recipe whose values are each within range (the
// faults that involve two parameters), or 0; the parameter it blames goes to
// *blamed.
int crossCheck(const ZekSfxRecipe& r, ZekSfxError* error, int* blamed);

// Draws for presets and mutation: the n-th value is a mix of the seed and n
// (the finishing step of MurmurHash3 over a Weyl sequence), the same
// everywhere.
class Draw {
public:
    Draw(uint32_t seed, uint32_t salt) : state_(seed * 0x9e3779b9u ^ salt) {}

    uint32_t next()
    {
        uint32_t h = (state_ += 0x9e3779b9u);
        h = (h ^ (h >> 16)) * 0x85ebca6bu;
        h = (h ^ (h >> 13)) * 0xc2b2ae35u;
        return h ^ (h >> 16);
    }

    // lo to hi, in whole steps from lo.
    int64_t in(int64_t lo, int64_t hi, int64_t step = 1)
    {
        const uint64_t steps = uint64_t((hi - lo) / step) + 1;
        return lo + int64_t(next() % steps) * step;
    }

    // true percent times in a hundred.
    bool chance(int percent) { return next() % 100 < uint32_t(percent); }

private:
    uint32_t state_;
};

}  // namespace zek::sfx

#endif
