// SPDX-License-Identifier: Zlib
// zekplay offline: the session rendered into a WAV file.
#ifndef ZEKPLAY_WAV_H
#define ZEKPLAY_WAV_H

#include "session.h"

#include <string>

namespace play {

// Takes both turns, game and audio, until the session is finished, and writes
// the buffers to path (22050 Hz, mono, 16-bit, canonical 44-byte header).
// Returns 0, or 3 with the error printed (and a cut-off file removed).
int renderWav(Session& s, const std::string& path);

}  // namespace play

#endif
