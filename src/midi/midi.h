// SPDX-License-Identifier: Zlib
// MIDI to MML: the bytes of a Standard MIDI File in, the text of a score for
// the six tracks A to F out, with the warnings of every lossy step.
//
// convert() reads nothing, writes nothing, keeps nothing between calls and
// throws nothing of its own, so the command-line tool and a browser page run
// the same code. Every function here is thread-safe.
#ifndef ZEK_MIDI_MIDI_H
#define ZEK_MIDI_MIDI_H

#include "mml.h"
#include "smf.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zek::midi {

constexpr int kMaxGrid = 192;        // the finest grid: a whole note / 192
constexpr size_t kMaxBars = 20000;   // bars of music convert() writes; more is an error
constexpr double kMaxHeadroom = 12;  // dB: six notes at v1 still fit below it

// One voice chosen by hand: the notes of a MIDI track or channel go to a letter.
struct MapEntry {
    int letter;   // 0 to 5 for A to F
    char source;  // 't' a track, 'c' a channel, 0: a track in a format 1 file, a channel in format 0
    int number;   // tracks count from 1 in file order, channels from 1 to 16
};

struct Options {
    std::string source = "song.mid";  // the file named in the text's header comment
    int grid = 0;                     // times go to a whole note / grid, 1 to kMaxGrid; 0: chosen (gridSet)
    bool drums = false;               // channel 10 on a track of its own as short hits
    std::vector<MapEntry> map;        // empty: each track (format 1) or channel (format 0) is a voice
    double headroom = 1;   // dB below full scale the loudest moment stays, 0 to kMaxHeadroom; < 0: v by the fixed curve
    bool verbose = false;  // every warning of an event in full, not the first few of each kind
};

struct Conversion {
    bool ok = false;
    std::string text;                   // the MML, when ok
    std::vector<std::string> warnings;  // one line each, in the order found; the last counts dropped notes
    size_t dropped = 0;                 // notes left out because no track was free
    int grid = 0;                       // the grid the times went to
    double scale = 16;                  // v = scale (velocity / 127)^2, at least 1
    int peak = 0;                       // the largest sum of v that sounds at once
    double peakDb = 0;                  // its level at the host's master volume 16, dB of full scale
    ReadError error;                    // when not ok; offset SIZE_MAX when it is about no byte
};

// Converts a MIDI file to MML text.
Conversion convert(std::string_view bytes, const Options& options);

// Reads a --map list, "A=2,B=3+4,C=c10" (B plays tracks 3 and 4): false with the reason when it is not one.
bool parseMap(std::string_view text, std::vector<MapEntry>& map, std::string& why);

// The fixed velocity curve: v = 16 (velocity / 127)^2, rounded, at least 1;
// 127 is v16. convert() scales it down where the notes together would clip.
int volumeOf(int velocity);
// Its inverse for v 1 to 16 (volumeOf(velocityOf(v)) == v); above 16: 127; 0: 0.
int velocityOf(int volume);
// The tone set (1 to 4) for a General MIDI program (0 to 127, one less than
// the book's numbers), and the program written for a tone set.
int toneOf(int program);
int programOf(int tone);

}  // namespace zek::midi

#endif
