// SPDX-License-Identifier: Zlib
// The score compiler: MML text in, the engine's score records out.
//
// The whole compiler is compile(): it reads nothing, writes nothing, keeps
// nothing between calls and throws nothing of its own, so a desktop tool, a
// build step and a browser page can all run the same code. The files an
// #include names come through a reader the caller gives. Every function here
// is thread-safe: it touches no shared state.
#ifndef ZEK_MML_H
#define ZEK_MML_H

#include "zemint.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zek::mml {

constexpr size_t kMaxText = 1 << 20;         // bytes of text compile() reads; more is an error
constexpr uint64_t kMaxCommands = 1000000;   // commands a score plays, repeats unrolled; more is an error
constexpr uint64_t kMaxSeconds = 24 * 3600;  // the longest piece; longer is an error
constexpr int kMaxTempo = 999;               // t, from 1
constexpr int kMaxLength = 192;              // the finest length: a whole note / 192
constexpr int kMaxLengthDots = 8;            // dots after a length

// The tone sets a score can choose with #tones, numbered from 1 as zektones.h
// numbers them: kToneSets[set - 1] is the name the score language gives set.
constexpr const char* kToneSets[] = {"square", "triangle", "saw", "soft", "noise", "pulse12", "pulse25", "metal"};

// A key signature (#key): fifths above C major's, -7 (seven flats) to 7
// (seven sharps), and whether the key is minor. It changes no sound; writers
// of other formats keep it.
struct KeySignature {
    int fifths = 0;
    bool minor = false;
    bool given = false;  // the text has a #key line
};

// The twelve keys of an octave from c as the score language names them, with
// sharps (+) and with flats (-): the one table of note names, for the
// compiler's messages, zekmml --dump and the MML that zekmidi writes.
constexpr const char* kKeyNames[12] = {"c", "c+", "d", "d+", "e", "f", "f+", "g", "g+", "a", "a+", "b"};
constexpr const char* kKeyFlatNames[12] = {"c", "d-", "d", "e-", "e", "f", "g-", "g", "a-", "a", "b-", "b"};

// What an error is about, for callers that act on it rather than show it.
enum class ErrorKind {
    kText,                // the text is not the language: a command, a number or a directive
    kTimingTooIntricate,  // the exact timing's fractions grow past 64 bits: too many tempos or lengths
    kLimit,               // the score passes a limit above (text, commands, length, records, steps)
};

struct Error {
    int line;             // from 1
    int col;              // from 1, counted in bytes
    std::string message;  // one line, e.g. "octave 9 is out of range (1 to 8)"
    std::string file;     // the included file it stands in (Score::files); empty: the text compiled
    ErrorKind kind = ErrorKind::kText;
};

struct Origin {
    int track;     // 0 to 5 for tracks A to F; -1 for the waits, the loop's mark and jump, the tone sets
    int line;      // where the command that made the record stands; 0: the compiler made it
    int col;       // (waits, the loop, a channel's default settings)
    int file = 0;  // where line stands: 0 the text compiled, else Score::files[file]
};

struct Score {
    std::vector<_NOTE> notes;        // the records, last a wait of 0; empty when there are errors
    std::vector<Origin> origins;     // one per record of notes
    std::vector<Error> errors;       // every error, by file (the text first), line and column
    uint32_t length;                 // samples from the start to the end, or to the loop's end
    int64_t loop;                    // sample the loop jumps back to; -1: the score ends
    std::vector<std::string> files;  // [0] the path given to compile, then each file it included
};

// Reads the file an #include names into text. path is the name as written,
// joined to the folder of the file that includes it (kept as written when it
// starts with '/'). Returns false, with a one-line reason in why, when it
// cannot. compile() reads at most kMaxText bytes of all files together.
using ReadFile = std::function<bool(const std::string& path, std::string& text, std::string& why)>;

// Compiles MML text (the language is described in docs/music.md). path names
// the text, for the folder its #include lines start from; without read an
// #include is an error.
Score compile(std::string_view text, const std::string& path = "", const ReadFile& read = nullptr);

// "file:LINE:COL: error: message", without a newline; e.file in place of file
// when the error stands in an included file.
std::string format(std::string_view file, const Error& e);

// The line of the text of the command that made the last record of a track
// that the engine has applied when its next record is nidx (_psg.nidx); 0 if
// none yet. Records made by included files' lines are passed over. For
// following along while a score plays.
int playingLine(const Score& score, int32_t nidx, int track);

// The score file zekmml writes: each record as 8 bytes, type, op1, op2, op3,
// then val as 32-bit little-endian.
std::string records(const std::vector<_NOTE>& notes);

constexpr size_t kMaxCName = 56;  // characters of a C NAME: NAME_length stays within C's 63

// Why name cannot name a score in C (a C name, not a keyword of C or C++, not
// reserved, not declared by the headers the C file includes), or "" if it can.
std::string cNameProblem(std::string_view name);

// The C source zekmml --c writes: const _NOTE name[] and const uint32_t
// name_length, with a first comment naming the file input (its last path
// component) it came from. name must pass cNameProblem.
std::string cSource(const std::string& name, const std::string& input, const std::vector<_NOTE>& notes);

// The declaration zekmml --h writes, for a game to include: the two names of
// cSource, extern "C" for C++.
std::string cHeader(const std::string& name, const std::string& input);

}  // namespace zek::mml

#endif
