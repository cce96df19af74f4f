// SPDX-License-Identifier: Zlib
// zekplay live: the session played through the audio device (SDL2), and the
// audition mode on the keyboard.
#ifndef ZEKPLAY_LIVE_H
#define ZEKPLAY_LIVE_H

#include "session.h"

#include <atomic>
#include <string>
#include <vector>

namespace play {

// Whether this zekplay was built with SDL2.
bool liveBuiltIn();

// Whether standard input is a terminal, which an audition reads keys from.
bool stdinIsTerminal();

// The effect files in their slots, slot i from paths[i].
struct Effects {
    std::vector<std::string> paths;
    std::vector<Owned> data;  // what the host plays; replaced data goes once the host lets go
};

// Opens the audio device (22050 Hz, mono, signed 16-bit, block samples) and
// renders the session from its callback while this thread posts, until the
// session is finished or, with keys (the effects to audition), the audition
// quits. begin() must have run. Returns 0, 3 with the error printed if no
// device opens, 130 after Ctrl-C.
int playLive(Session& s, Effects* keys);

// With the device running: effects on keys 1 to 9, r reads the effect files
// again, space pauses, q quits, and one status line, until then or until the
// device has had the last sample (drained). The terminal is restored on every
// way out. Returns 0, or 130 after Ctrl-C (or another signal to end).
int audition(Session& s, const std::atomic<bool>& drained, Effects& effects);

}  // namespace play

#endif
