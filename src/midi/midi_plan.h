// SPDX-License-Identifier: Zlib
// Inside the MIDI to MML conversion: the notes once they sit on the grid, the
// bars and tempos of the timeline, and the steps between them. Times here are
// grid steps from the start: a whole note is `grid` steps.
#ifndef ZEK_MIDI_PLAN_H
#define ZEK_MIDI_PLAN_H

#include "midi.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zek::midi::plan {

constexpr int kTracks = 6;
constexpr int kMaxKey = 84;  // the score's keys 0 (C1) to 84 (C8)

// A voice: the notes of one MIDI track or channel (or the drums).
struct Part {
    std::string label;       // "track 2 \"Bass\"", "channel 3", "drums (channel 10)"
    bool drums = false;      // written as short hits
    std::vector<int> homes;  // the letters it plays on first, 0 to 5
    bool strict = false;     // chosen by --map: owns its homes, and plays nowhere another part calls home
};

// A note on the grid.
struct Sound {
    int64_t start, end;  // end > start
    int key;             // 0 to kMaxKey
    int volume;          // v, 1 to 16
    int tone;            // @, 1 to 4
    int part;            // index into the parts
    int midiKey;         // as the file has it, for warnings
    int velocity;        // as the file has it, 1 to 127
};

struct Bar {
    int64_t start, length;  // steps
    int beats, unitLog2;    // its time signature
};

struct TempoAt {
    int64_t at;  // step
    int bpm;     // t, 1 to 999
};

struct Timeline {
    int grid = 16;
    std::vector<Bar> bars;        // from step 0 to the end of the music, back to back
    std::vector<TempoAt> tempos;  // the first at step 0; none twice in a row
    double opening = 120;         // the file's first tempo as it is, quarter notes a minute

    // "bar 3 beat 2.5" for a step.
    std::string where(int64_t step) const;
    // The index of the bar that holds a step (the last bar for one past the end).
    size_t barAt(int64_t step) const;
};

// Warnings as the conversion finds them. A warning of one event (a note
// dropped, say) is kept by its kind: the first kShown of each kind are told in
// full, in the order of the music, then how many more and in which bars
// (all of them when verbose).
struct Report {
    enum Kind { kDropped, kTempoRange, kKinds };
    static constexpr size_t kShown = 5;

    std::vector<std::string> warnings;
    size_t dropped = 0;
    uint64_t commands = 0;  // commands the text plays, repeats unrolled
    bool verbose = false;

    void warn(std::string line) { warnings.push_back(std::move(line)); }
    // One event of a kind at a step, in a bar (from 0).
    void each(Kind kind, std::string line, size_t bar, int64_t step);
    // The events of every kind as warnings, and the bars of a kind ("bars 3-5, 9").
    void tell();
    std::string bars(Kind kind) const;
    static std::string barList(std::vector<size_t> bars);  // bars from 1

private:
    struct Event {
        int64_t step;
        size_t bar;
        std::string line;
    };
    std::vector<Event> events_[kKinds];
};

// The bars that steps fall in, "bar 3" or "bars 3-5, 9, ...".
std::string barsOf(const Timeline& timeline, const std::vector<int64_t>& steps);

// "C4", "F#2": a MIDI note's name (MIDI 60 is C4).
std::string noteName(int midiKey);

// The grids chosen from (whole note / N, coarse to fine), and the one for a
// file when the command line names none, with the reason in words.
std::vector<int> gridSet();
int chooseGrid(const Song& song, std::string& why);

// The tick of a file on the grid, halves up.
int64_t toStep(uint64_t tick, uint32_t ppq, int grid);

// The bars and tempos for music that ends at step `end`; false when that is
// more than kMaxBars bars.
bool makeTimeline(const Song& song, int grid, int64_t end, Timeline& timeline, Report& report);

// The tempo values that the exact timing may not hold (a prime factor above
// 7), those the music plays the fewest steps at first.
std::vector<int> briefestFirst(const Timeline& timeline);

// Moves the tempos of the given values to the nearest whose only prime
// factors are 2, 3, 5 and 7, for which the score compiler's exact timing always
// holds; returns the moves as "t109 as t108 (from bar 1 beat 1), ...".
std::string smoothTempos(Timeline& timeline, const std::vector<int>& values);

// Shares the sounds (sorted by start) out to the six tracks: a part's home
// letters first, then free tracks; a drum part keeps to its home alone. Notes
// no track can take are dropped, each with a warning.
std::array<std::vector<Sound>, kTracks> place(const std::vector<Sound>& sounds, const std::vector<Part>& parts,
                                              const Timeline& timeline, Report& report);

// The volume scale the notes got, and the loudest moment it gives.
struct Loudness {
    double scale = 16;    // S of v = S (velocity / 127)^2, at least 1
    int peak = 0;         // the largest sum of v sounding at once
    double peakDb = 0;    // its level at the host's master volume, dB of full scale
    double headroom = 1;  // asked for, dB; below 0: none, the fixed curve
};

// Sets every sound's volume from its velocity: v = 16 (velocity / 127)^2, or
// a smaller scale where that would sound louder together than `headroom` dB
// below full scale allows (headroom < 0: the curve as it is, clipping or not).
Loudness loudness(std::array<std::vector<Sound>, kTracks>& tracks, const std::vector<bool>& drums, double headroom);

// A length a score writes in one go: a whole note / div, with dots.
struct Length {
    int div, dots;
    bool operator==(const Length& o) const { return div == o.div && dots == o.dots; }
};

// The fewest lengths, tied, that last `steps` grid steps, the plainest first
// among equals; longest first.
class Lengths {
public:
    explicit Lengths(int grid);
    std::vector<Length> of(int64_t steps);

private:
    std::vector<Length> tokens_;             // every length a whole number of steps long
    std::vector<int64_t> tokenSteps_;        // their steps
    std::vector<int> cost_, last_;           // by steps: best cost, the token it ends with
    std::vector<std::vector<Length>> memo_;  // by steps, filled on demand
};

// The drum kit: General MIDI drum keys as pieces of a kit, each a #drum
// letter of the score; drumKey is the key a letter goes back to.
int drumPiece(int midiKey);  // 0 to drumPieces() - 1
int drumPieces();
int drumRank(int piece);  // where hits meet on one step, the lowest wins
char drumLetter(int piece);
int drumKey(char letter);  // 0: no letter of the kit
// The #drum lines of the pieces with a volume above 0, the noise ones on @noiseTone.
std::string drumLines(const std::vector<int>& volumes, int noiseTone);

// What the text says about a track besides its notes.
struct TrackPlan {
    int letter;                 // 0 to 5
    std::vector<Sound> sounds;  // sorted, none overlapping
    std::string about;          // where its notes come from
    bool drums = false;
    std::string kit;  // drums as #drum letters (a Sound's key its piece): the directives; "": as notes
};

// The song's key: its signature's sharps (> 0) or flats (< 0), -7 to 7, and
// mode. Chromatic notes are spelled with flats in a key with flats, else with
// sharps; a given key is written as #key.
struct Key {
    int fifths = 0;
    bool minor = false;
    bool given = false;
};
// "d", "f+m", "b-m": the key as #key names it.
std::string keyText(const Key& key);
// The score text for the tracks that hold sounds, after the header lines.
std::string writeText(const Timeline& timeline, const std::vector<TrackPlan>& tracks,
                      const std::vector<std::string>& header, const Key& key, Report& report);

}  // namespace zek::midi::plan

#endif
