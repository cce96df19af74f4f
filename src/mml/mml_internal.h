// SPDX-License-Identifier: Zlib
// The score compiler inside: what its passes share. compile() (compile.cpp)
// runs them in order:
//
//   1. lines.cpp    the text's lines shared out to the tracks, the # lines
//                   read: definitions (macros, drums, envelopes, tone sets),
//                   time signatures, included files (shareLines)
//   2. parse.cpp    each track's text read into commands, macros expanded
//                   (parse, expand); drums and macros read once (define)
//   3. play.cpp     each track played, repeats unrolled, into engine records at
//                   exact times (playTrack), with time.cpp's exact arithmetic
//   4. merge.cpp    the tracks checked against each other (checkTempo,
//                   checkLoop), their records merged into one stream of
//                   groups and waits (merge)
//
// follow.cpp answers which line a track plays while a score plays; write.cpp
// writes a score as the files zekmml makes; perform.cpp lists its notes at
// exact musical times, for writers of other formats (MIDI).
//
// Lines: every file's lines get numbers of their own, the text's 1 to n, each
// included file's a range after those (Ctx::files); compile() turns them back
// into a file and its line. Messages that name another place use place().
//
// Adding a command to the language, step by step:
//   1. Op (below): an enumerator for it. Cmd's fields hold its numbers (a, b,
//      c); widen Cmd if it needs more.
//   2. parse.cpp: a command that is a character and one number in a range is
//      a row of kNumbered (its name and limits, which the error messages
//      quote). Any other gets a case in Parser::command() and a method that
//      reads its numbers with required() or number() against Range constants.
//      A definition or anything that spans lines is a # line: a case in
//      lines.cpp's directive(), which hands each track its segments of text,
//      each with the line and column it came from.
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
#include "zekformats.h"
#include "zektones.h"

#include <cstdint>
#include <deque>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zek::mml::internal {

constexpr uint64_t kWholeAt1 = uint64_t(ZEK_RATE) * 240;            // samples in a whole note at tempo 1
constexpr uint64_t kMaxSamples = uint64_t(ZEK_RATE) * kMaxSeconds;  // the longest piece: a day
constexpr uint64_t kMaxSteps = 4000000;                             // envelope and ramp steps worked out, all notes
constexpr size_t kMaxRecords = ZEK_SCORE_MAX;                       // records a score file holds
constexpr int kMaxDots = kMaxLengthDots;
constexpr int kMaxMacroDepth = 16;     // macros within macros, as files within files
constexpr int kTracks = ZEK_CHANNELS;  // track A plays channel 0, and so on
constexpr int kDefaultVolume = 5;      // six tracks at 5 peak at 30720 with the host's master 16
static_assert(std::size(kToneSets) == ZEK_TONE_SETS, "the language names every tone set");

// ---- Exact time (time.cpp): whole + num / den, 0 <= num < den, reduced; in
// output samples, or in whole notes for a track's place in the music. Every
// operation clears ok when a result does not fit in 64 bits.

struct Time {
    uint64_t whole = 0;
    uint64_t num = 0;
    uint64_t den = 1;
};

bool operator==(const Time& a, const Time& b);
bool operator<(const Time& a, const Time& b);
Time normal(uint64_t whole, uint64_t num, uint64_t den, bool& ok);
Time add(const Time& a, const Time& b, bool& ok);
Time sub(const Time& a, const Time& b, bool& ok);                 // a - b, a >= b
Time scale(const Time& t, uint64_t mul, uint64_t div, bool& ok);  // t * mul / div
uint64_t rounded(const Time& t);                                  // the nearest sample, halves up
double asDouble(const Time& t);
bool isZero(const Time& t);
uint64_t gcd(uint64_t a, uint64_t b);

// ---- Commands.

enum class Op : uint8_t {
    kNone,  // a command dropped after an error
    kNote,
    kRest,
    kTie,
    kHit,  // a drum: a = the drum
    kTempo,
    kLength,
    kOctave,
    kUp,
    kDown,
    kVolume,
    kRamp,  // v with ~: a = volume, c = length divisor, dots
    kTone,
    kGate,
    kEnv,
    kEnvelope,  // %: a = envelope + 1, 0 for none
    kPitch,
    kMaster,
    kTranspose,
    kLoop,
    kOpen,
    kClose,
    kBreak,     // : in a repeat: the last pass ends here
    kArpeggio,  // &: a = arpeggio + 1, 0 for none
    kSlide,     // _: a = length divisor, dots; the next note slides there from the note before
    kBar,
    kMeter,     // a #meter line: a / b
    kUse,       // $: a = macro, b = transposition, c = length scale (kScale)
    kMacroIn,   // where a macro's commands begin: as kUse
    kMacroOut,  // and end
};

struct Cmd {
    Op op;
    uint8_t dots;  // Note, Rest, Tie, Hit, Length, Ramp, Slide: dots written
    int8_t semi;   // Note: semitones above c, -1 (c-) to 12 (b+)
    int line, col;
    int32_t a;  // Note, Rest, Tie, Hit, Length, Slide: divisor, 0 for the default; Env: attack;
                // Open: index of its Close; Close: repeat count; others: the number
    int32_t b;  // Env: release; Meter: the note value
    int32_t c;  // Hit: the drum; Ramp: length divisor; Use: scale
};

// A macro's length scale, packed: times num / den.
constexpr int32_t packScale(int num, int den) { return num << 16 | den; }
constexpr int scaleNum(int32_t s) { return s >> 16; }
constexpr int scaleDen(int32_t s) { return s & 0xffff; }

struct Seg {
    std::string_view text;  // a line's commands, comment cut off
    int line, col;          // where text begins
    int meterNum = 0;       // a #meter line, when not 0: meterNum / meterDen; text empty
    int meterDen = 0;
};

struct Track {
    std::vector<Seg> segs;
    std::vector<Cmd> cmds;
};

// #macro NAME commands: read once (parse.cpp), expanded at each $NAME.
struct Macro {
    std::string name;
    int line, col;  // of the name
    Seg body;
    std::vector<Cmd> cmds;
    bool read = false;
};

// #drum LETTER commands: one note and the settings it sounds with.
struct Drum {
    char letter;
    int line, col;  // of the letter
    Seg body;
    bool ok = false;                                               // read without errors
    int tone = 1, key = 0, volume = kDefaultVolume, envelope = 0;  // envelope: index + 1
    uint32_t attack = 0, release = 0, pdown = 0;                   // in samples
    int divisor = 0, dots = 0;  // how long it sounds; 0: the step, at the track's gate
};

// #env NAME MS levels [loop] / release: levels in percent of the volume.
struct Envelope {
    std::string name;
    int line, col;
    Time step;                                  // samples a level lasts
    std::vector<uint8_t> held;                  // while the key is held
    int loop = -1;                              // held[loop..] repeat while it is held; -1: the last one holds
    int loopMin = 0, loopMax = 0, loopSum = 0;  // of the levels that repeat
    std::vector<uint8_t> release;               // from the key-off, which waits for them
};

// #arp NAME MS offsets: the keys a note steps through, in semitones from its
// own, one every step, over and over while the key is held.
struct Arpeggio {
    std::string name;
    int line, col;
    Time step;                 // samples an offset lasts
    std::vector<int8_t> keys;  // offsets, the first usually 0
};

// A file's lines: numbers first to first + count - 1 stand for its lines 1 to count.
struct FileLines {
    int first, count;
    int file;  // index in Ctx::paths
};

// An error as found: where it stands (e.line a number of Ctx::files), where
// the music reaches it and how many more times it does.
struct Fault {
    Error e;
    uint32_t reach;  // the read order (Ctx::lineOrder) of the line of the track that leads to it
    int reachCol;
    size_t found;          // the order found in
    uint64_t further = 0;  // more times the music reaches it
};

constexpr int64_t kUnitGain = 65536;  // #volume's gain as a fraction of this
constexpr int kMinVolumeDb = -48, kMaxVolumeDb = 12;

// A channel's level under #volume: volume v at percent pct of an envelope
// (100 without one), averaged over n levels (sum of pcts), times the gain,
// rounded halves up, at most 255.
inline int gainedLevel(int64_t v, int64_t pctSum, int64_t n, int64_t gain)
{
    const int64_t den = 100 * n * kUnitGain;
    const int64_t level = (v * pctSum * gain + den / 2) / den;
    return int(level < 255 ? level : 255);
}

// One compilation's state, passed from pass to pass.
struct Ctx {
    std::vector<Fault> faults;
    std::unordered_map<uint64_t, size_t> faultAt;  // the first fault at each line and column
    std::vector<Error> errors;                     // the faults settled, as compile() gives them
    std::vector<uint32_t> lineOrder;               // for each line number, the order lines were read in
    uint32_t linesRead = 0;
    Track tracks[kTracks];
    uint64_t played = 0;  // commands played so far, all tracks
    uint64_t steps = 0;   // envelope and ramp steps worked out so far
    uint64_t events = 0;  // records made so far, all tracks

    // Sources: the text and what it includes.
    const ReadFile* read = nullptr;
    std::vector<std::string> paths;  // [0] the text's
    std::deque<std::string> texts;   // included files' texts, alive until the end
    std::vector<FileLines> files;
    int nextLine = 1;
    size_t bytes = 0;  // of all texts

    // Definitions.
    std::vector<Macro> macros;
    std::map<std::string, int, std::less<>> macroNamed, envelopeNamed;  // indexes by name
    std::vector<Drum> drums;
    std::vector<Envelope> envelopes;
    std::vector<Arpeggio> arpeggios;
    std::map<std::string, int, std::less<>> arpeggioNamed;
    uint8_t tones[4] = {1, 2, 3, 4};  // the tone sets of @1 to @4
    int tonesLine = 0, tonesCol = 0;  // the #tones line; 0: none
    int beatsLine = 0, beatsCol = 0;  // the first #beats line; 0: none
    std::vector<_NOTE> beats;         // the beat map's records (beats.cpp), for the merge
    int64_t gain = kUnitGain;         // #volume: every level the channels play times gain / kUnitGain
    int volumeLine = 0, volumeCol = 0;
    KeySignature key;  // #key
    int keyLine = 0, keyCol = 0;
};

void error(Ctx& cx, int line, int col, std::string message, ErrorKind kind = ErrorKind::kText);
// An error that the music may reach many times (in a macro, a repeat, an
// included file): reported once, at the first time, which the music reaches
// through the command of a track at reachLine:reachCol; the later ones are
// counted.
void errorReached(Ctx& cx, int line, int col, std::string message, int reachLine, int reachCol,
                  ErrorKind kind = ErrorKind::kText);
std::string trackName(int t);                         // "track A"
std::string place(const Ctx& cx, int line, int col);  // "3:14", or "drums.mml:3:14" in an included file
std::string keyName(int key);                         // "o4 c+"

inline bool blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
inline bool digit(int c) { return c >= '0' && c <= '9'; }
inline bool nameStart(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
inline bool nameChar(int c) { return nameStart(c) || digit(c); }

// Letters a drum can take: lower case ones that no command or note uses.
constexpr char kDrumLetters[] = "hijkmnpsuwxyz";
constexpr char kDrumLettersShown[] = "h i j k m n p s u w x y z";
bool drumLetter(int c);

// ---- What a track has played (play.cpp), for the checks and the merge.

struct Event {
    uint64_t sample;
    bool body;  // made after the track's L
    _NOTE note;
    Origin from;
    Time at;            // exact, from the start (for perform.cpp)
    bool tail = false;  // a note's envelope after its key-off, or the key-off it puts off
    char drum = 0;      // a key-on a #drum letter made: the letter (for perform.cpp)
};

struct Check {  // a bar check passed
    int line = 0, col = 0;
};

struct MeterChange {
    Time at;       // exact, from the start
    int num, den;  // #meter num/den
    bool body;     // after the track's L
};

struct TempoChange {
    Time at;  // exact, from the start
    int bpm;
    bool body;              // after the track's L
    int line = 0, col = 0;  // the t that set it
};

struct Played {
    std::vector<Event> events;
    bool loops = false;  // has L with time after it
    bool hasLoopPoint = false;
    int loopLine = 0, loopCol = 0;  // where L stands
    Time loopAt;                    // when L is reached
    Time loopLength;                // time from L to the end
    int loopTempo = 0, endTempo = 0;
    Time end;                          // time after the last command
    int lastLine = 0, lastCol = 0;     // the last command
    int firstLine = 0, firstCol = 0;   // the first command
    Check checkBeforeLoop, lastCheck;  // the last bar checks passed before L and in all
    std::vector<TempoChange> tempos;   // every t as played; tempo 120 before the first
    std::vector<MeterChange> meters;   // every #meter as the track meets it
};

// ---- The passes, in order.

void shareLines(Ctx& cx, std::string_view text);  // lines.cpp
void define(Ctx& cx);                             // parse.cpp: the macros' and drums' commands
void parse(Ctx& cx, int t);                       // parse.cpp: track t's segments to commands
void expand(Ctx& cx, int t);                      // parse.cpp: track t's macros put in place
Played playTrack(Ctx& cx, int t);                 // play.cpp
// merge.cpp: the tracks that play at different tempos at once; then ref, the
// first track that loops (-1 if none), and errors where the tracks disagree
// about the loop.
void checkTempo(Ctx& cx, const Played (&p)[kTracks]);
void checkLoop(Ctx& cx, const Played (&p)[kTracks], int& ref);
// Errors at each M0 the score plays on past: the engine does not step a score
// while its master volume is 0, so M0 would park it there.
void checkSilence(Ctx& cx, const Played (&p)[kTracks], int ref);
// beats.cpp: for #beats, the map of tempo and metre into cx.beats; errors
// where a tempo change or L falls between two beats, or the map is too large.
void mapBeats(Ctx& cx, const Played (&p)[kTracks], int ref);
Score merge(const Ctx& cx, const Played (&p)[kTracks], int ref);
// A span of time in words, as the errors give it: "1/8 note (0.250 s)" at a
// tempo, or "0.004 s"; and a length in whole notes: "1/8 note".
std::string span(const Time& a, const Time& b, int tempo);
std::string noteLength(const Time& wholes);

// compile.cpp: passes 1 to 3 and the checks across tracks; false when the
// text has errors, then in cx.errors in the order the music reaches them,
// each in its own file, at most kMaxErrors and a count. For compile() and
// perform().
constexpr size_t kMaxErrors = 100;
bool playAll(std::string_view text, Ctx& cx, Played (&played)[kTracks], int& ref);

}  // namespace zek::mml::internal

#endif
