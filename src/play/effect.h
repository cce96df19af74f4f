// SPDX-License-Identifier: Zlib
// An effect's samples for a slot: a sound-effect file as zekwav writes it,
// or a recipe (a name that ends in .sfx) synthesized as zeksfx does.
#ifndef ZEKPLAY_EFFECT_H
#define ZEKPLAY_EFFECT_H

#include "session.h"

#include <cstdint>
#include <string>

namespace play {

// The samples (size bytes, from malloc), or null and what is wrong as the
// lines to show: "ERROR: ..." for a file that does not load, every error of
// a recipe as FILE:LINE:COL: error: ... Not on the audio thread.
Owned loadEffect(const std::string& path, uint32_t& size, std::string& lines);

}  // namespace play

#endif
