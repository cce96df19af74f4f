// SPDX-License-Identifier: Zlib
// The score compiler inside: what its passes share. compile() (compile.cpp)
// runs them in order:
//
//   1. lines.cpp    the text's lines shared out to the tracks (shareLines)
//   2. parse.cpp    each track's text read into commands (parse)
//   3. play.cpp     each track played, repeats unrolled, into engine records at
//                   exact times (playTrack), with time.cpp's exact arithmetic
//   4. merge.cpp    the loop checked across the tracks (checkLoop), the tracks'
//                   records merged into one stream of groups and waits (merge)
//
// follow.cpp answers which line a track plays while a score plays; write.cpp
// writes a score as the files zekmml makes; perform.cpp lists its notes at
// exact musical times, for writers of other formats (MIDI).
//
// Adding a command to the language, step by step:
//   1. Op (below): an enumerator for it. Cmd's fields hold its numbers (a, b);
//      widen Cmd if it needs more.
//   2. parse.cpp: a command that is a character and one number in a range is
//      a row of kNumbered (its name and limits, which the error messages
//      quote). Any other gets a case in Parser::command() and a method that
//      reads its numbers with required() or number() against Range constants.
//      Something that changes the text itself (a macro, an include) or spans
//      lines belongs before parse: in lines.cpp, which hands each track its
//      segments of text, each with the line and column it came from.
//   3. play.cpp: what it does when played, in Player::step(): change a setting
//      of the track (Player's members; a channel setting goes through want[]
//      so it is sent only when it changes), or emit() an engine record at a
//      time from now. Errors found while playing go through fail(), once per
//      command.
//   4. merge.cpp needs nothing for a new record: records of the same sample go
//      out in track order, then in the order played. A check across tracks
//      (like the loop's agreement) goes beside checkLoop().
//   5. tests/mml/language_test.cpp: a row in the table of compiled scores
//      measured through the engine, and its error messages in the table of
//      errors; docs/music.md: a row in the table of commands.
#ifndef ZEK_MML_INTERNAL_H
#define ZEK_MML_INTERNAL_H

#include "mml.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zek::mml::internal {

constexpr uint64_t kWholeAt1 = uint64_t(ZEK_RATE) * 240;          // samples in a whole note at tempo 1
constexpr uint64_t kMaxSamples = uint64_t(ZEK_RATE) * 3600 * 24;  // the longest piece: a day
constexpr uint64_t kMaxCommands = 1000000;                        // commands played, repeats unrolled
constexpr int kMaxDots = 8;
constexpr int kTracks = ZEK_CHANNELS;  // track A plays channel 0, and so on

// ---- Exact time (time.cpp): whole + num / den output samples, 0 <= num < den,
// reduced. Every operation clears ok when a result does not fit in 64 bits.

struct Time {
    uint64_t whole = 0;
    uint64_t num = 0;
    uint64_t den = 1;
};

bool operator==(const Time& a, const Time& b);
Time normal(uint64_t whole, uint64_t num, uint64_t den, bool& ok);
Time add(const Time& a, const Time& b, bool& ok);
Time scale(const Time& t, uint64_t mul, uint64_t div, bool& ok);  // t * mul / div
uint64_t rounded(const Time& t);                                  // the nearest sample, halves up
double asDouble(const Time& t);

// ---- Commands.

enum class Op : uint8_t {
    kNone,  // a command dropped after an error
    kNote,
    kRest,
    kTie,
    kTempo,
    kLength,
    kOctave,
    kUp,
    kDown,
    kVolume,
    kTone,
    kGate,
    kEnv,
    kPitch,
    kMaster,
    kLoop,
    kOpen,
    kClose
};

struct Cmd {
    Op op;
    uint8_t dots;  // Note, Rest, Tie, Length: dots written
    int8_t semi;   // Note: semitones above c, -1 (c-) to 12 (b+)
    int line, col;
    int32_t a;  // Note, Rest, Tie, Length: divisor, 0 for the default; Env: attack;
                // Open: index of its Close; Close: repeat count; others: the number
    int32_t b;  // Env: release
};

struct Seg {
    std::string_view text;  // a line's commands, comment cut off
    int line, col;          // where text begins
};

struct Track {
    std::vector<Seg> segs;
    std::vector<Cmd> cmds;
};

// One compilation's state, passed from pass to pass.
struct Ctx {
    std::vector<Error> errors;
    Track tracks[kTracks];
    uint64_t played = 0;  // commands played so far, all tracks
};

void error(Ctx& cx, int line, int col, std::string message);
std::string trackName(int t);  // "track A"

inline bool blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
inline bool digit(int c) { return c >= '0' && c <= '9'; }

// ---- What a track has played (play.cpp), for the merge.

struct Event {
    uint64_t sample;
    bool body;  // made after the track's L
    _NOTE note;
    Origin from;
    Time at;  // exact, from the start (for perform.cpp)
};

struct TempoChange {
    Time at;  // exact, from the start
    int bpm;
    bool body;  // after the track's L
};

struct Played {
    std::vector<Event> events;
    bool loops = false;  // has L with time after it
    bool hasLoopPoint = false;
    int loopLine = 0, loopCol = 0;  // where L stands
    Time loopAt;                    // when L is reached
    Time loopLength;                // time from L to the end
    int loopTempo = 0, endTempo = 0;
    Time end;                         // time after the last command
    int lastLine = 0, lastCol = 0;    // the last command
    std::vector<TempoChange> tempos;  // every t as played (for perform.cpp)
};

// ---- The passes, in order.

void shareLines(Ctx& cx, std::string_view text);  // lines.cpp
void parse(Ctx& cx, int t);                       // parse.cpp: track t's segments to commands
Played playTrack(Ctx& cx, int t);                 // play.cpp
// merge.cpp: ref is the first track that loops, -1 if none; errors when the
// tracks disagree about the loop.
void checkLoop(Ctx& cx, const Played (&p)[kTracks], int& ref);
Score merge(const Played (&p)[kTracks], int ref);

// compile.cpp: passes 1 to 3 and the loop's check; false when the text has
// errors, then in cx.errors by place. For compile() and perform().
bool playAll(std::string_view text, Ctx& cx, Played (&played)[kTracks], int& ref);

}  // namespace zek::mml::internal

#endif
