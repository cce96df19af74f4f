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

}  // namespace zek::sfx

#endif
