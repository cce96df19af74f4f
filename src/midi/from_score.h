// SPDX-License-Identifier: Zlib
// MML to MIDI: a performed score (zek::mml::perform) as a format 1 Standard
// MIDI File: a tempo track, then one track for each of A to F that plays, on
// MIDI channels 1 to 6, each note at the tick the score plays it, v as its
// velocity (velocityOf), the tone set as a program change (programOf).
// fromScore() does no I/O, keeps nothing between calls and is thread-safe.
#ifndef ZEK_MIDI_FROM_SCORE_H
#define ZEK_MIDI_FROM_SCORE_H

#include "perform.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zek::midi {

constexpr uint32_t kFallbackPpq = 24576;  // 3 * 2^13: when no resolution up to 32767 puts every time on a tick

struct Written {
    std::string error;                  // "": written; else why not, one line (the file would pass a limit of read())
    std::string bytes;                  // the file; empty on an error
    uint32_t ppq = 0;                   // its ticks a quarter note
    std::vector<std::string> warnings;  // what the file could not hold, one line each
};

// The resolution is the smallest multiple of 96 that puts every time of the
// score on a tick; above 32767, kFallbackPpq, and the times that miss are
// rounded to the nearest tick (a warning). `title` names the tempo track. A
// file that read() would refuse (too many notes, marks or programs, music past
// kMaxQuarters, more than kMaxFile bytes) is not written: `error` says why.
Written fromScore(const zek::mml::Performance& score, const std::string& title);

}  // namespace zek::midi

#endif
