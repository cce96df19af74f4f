// SPDX-License-Identifier: Zlib
// A score's notes at the exact musical times it plays them, for writers of
// other formats (zekmml --midi). Like compile(), perform() reads nothing,
// writes nothing, keeps nothing between calls and is thread-safe.
#ifndef ZEK_MML_PERFORM_H
#define ZEK_MML_PERFORM_H

#include "mml.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace zek::mml {

// A time in quarter notes from the start: whole + num / den, 0 <= num < den,
// reduced; counted in the tempo of the tempo track (below).
struct Quarters {
    uint64_t whole = 0, num = 0, den = 1;
};

struct TimedNote {
    int track;         // 0 to 5 for A to F
    Quarters on, off;  // the key-on and the key-off (after the gate)
    int key;           // 0 to 84
    int tone;          // @, 1 to 4
    int volume;        // v, 0 to 255
    char drum = 0;     // the #drum letter that played it; 0: a note
};

struct TimedTempo {
    Quarters at;
    int bpm;  // t, 1 to 999
};

struct TimedVolume {
    int track;  // 0 to 5
    Quarters at;
    int volume;  // the channel's volume from then on, 0 to 255: v with an envelope's level or a ramp's step
};

struct TimedMeter {
    Quarters at;
    int num, den;  // #meter num/den: bars of num notes of a whole note / den
};

struct Performance {
    std::vector<TimedNote> notes;      // by key-on, then track; none when there are errors
    std::vector<TimedTempo> tempos;    // the tempo track's, the first at 0, each differing from the one before
    std::vector<TimedVolume> volumes;  // every volume the channels play, by track, in time order
    std::vector<TimedMeter> meters;    // every #meter the tempo track meets, in order, the loop's in each pass
    Quarters end;                      // where the last track ends (after the last pass of the loop)
    int tempoTrack = -1;               // the first track that plays a note (-1: none)
    std::vector<int> ownTempo;         // tracks whose tempos differ from it: their times are its time, converted
    bool rounded = false;              // a time too intricate for 64-bit fractions, rounded to 2^-20 of a quarter
    KeySignature key;                  // #key, if the text has one
    int tones[4] = {1, 2, 3, 4};       // the tone sets of @1 to @4 (#tones), numbered as kToneSets
    bool master = false, envelope = false, pitchDown = false;  // the score uses M, E, P
    std::vector<Error> errors;                                 // as compile() gives them
};

// Compiles `text` and lists its notes: a loop's body is played `passes` times
// (1 or more), the rest once, each pass as the score plays it. path and read
// as compile() takes them, for the files the text includes.
Performance perform(std::string_view text, int passes, const std::string& path = "", const ReadFile& read = nullptr);

}  // namespace zek::mml

#endif
