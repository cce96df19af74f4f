// SPDX-License-Identifier: Zlib
// zekplay offline: the session rendered into a WAV file.
#ifndef ZEKPLAY_WAV_H
#define ZEKPLAY_WAV_H

#include "session.h"

#include <string>

namespace play {

// Takes both turns, game and audio, until the session is finished, and writes
// the buffers to path (22050 Hz, mono, 16-bit, canonical 44-byte header).
// Returns 0, or 3 with the error printed; the file is written through a
// temporary one (src/files), so a failure leaves the old file as it was.
int renderWav(Session& s, const std::string& path);

}  // namespace play

#endif
