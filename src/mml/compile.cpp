// SPDX-License-Identifier: Zlib
// compile(): the passes run in order (mml_internal.h), the errors sorted by place.
#include "mml_internal.h"

#include <algorithm>

namespace zek::mml {

namespace internal {

namespace {

// Runs the score compiler's passes over one shared Ctx and turns the faults they find into a
// sorted error list. The passes file faults under line numbers that run on across all the files
// read; settle later turns these into a file and a line of its own, sorts them and counts repeats
// together. Every track is parsed, expanded and played even after a fault, but the checks across
// tracks run only while there is none. The tracks are then merged into records, or an empty score
// goes back with the errors.
uint32_t readOrder(const Ctx& cx, int line)
{
    return line >= 0 && size_t(line) < cx.lineOrder.size() ? cx.lineOrder[size_t(line)] : UINT32_MAX;
}

// faultAt remembers the first fault of each place. With byPlace a second fault there is only
// counted, whatever it says; without it only one with the same message is, and a different message
// becomes a fault of its own.
void add(Ctx& cx, int line, int col, std::string message, ErrorKind kind, int reachLine, int reachCol, bool byPlace)
{
    // Line in the high half, column in the low: the two cannot run into each other.
    const uint64_t key = uint64_t(uint32_t(line)) << 32 | uint32_t(col);
    const auto first = cx.faultAt.find(key);
    if (first == cx.faultAt.end()) {
        cx.faultAt.emplace(key, cx.faults.size());
    } else if (byPlace || cx.faults[first->second].e.message == message) {
        ++cx.faults[first->second].further;
        return;
    }
    cx.faults.push_back(
        {{line, col, std::move(message), {}, kind}, readOrder(cx, reachLine), reachCol, cx.faults.size()});
}

}  // namespace

void error(Ctx& cx, int line, int col, std::string message, ErrorKind kind)
{
    add(cx, line, col, std::move(message), kind, line, col, false);
}

void errorReached(Ctx& cx, int line, int col, std::string message, int reachLine, int reachCol, ErrorKind kind)
{
    add(cx, line, col, std::move(message), kind, reachLine, reachCol, true);
}

std::string trackName(int t) { return std::string("track ") + char('A' + t); }

namespace {

// The file and the line in it that a line number stands for.
void locate(const Ctx& cx, int& line, int& file)
{
    file = 0;
    // The ranges come in the order their numbers were given out.
    const auto after =
        std::upper_bound(cx.files.begin(), cx.files.end(), line, [](int l, const FileLines& f) { return l < f.first; });
    if (after == cx.files.begin()) return;
    const FileLines& f = *(after - 1);
    if (line >= f.first + f.count) return;
    file = f.file;
    line = line - f.first + 1;
}

}  // namespace

std::string place(const Ctx& cx, int line, int col)
{
    int file;
    locate(cx, line, file);
    return (file ? cx.paths[size_t(file)] + ":" : std::string()) + std::to_string(line) + ":" + std::to_string(col);
}

std::string keyName(int key)
{
    // Division rounds toward zero, so negative keys are shifted by 11 first to round down: key -1
    // gives octave 0 and name 11, key 0 octave 1 and name 0, key 12 octave 2 and name 0.
    const int octave = (key >= 0 ? key / 12 : (key - 11) / 12) + 1;
    return "o" + std::to_string(octave) + " " + kKeyNames[key - 12 * (octave - 1)];
}

}  // namespace internal

using namespace internal;

namespace {

// Where byte `at` of the text stands.
Error errorAt(std::string_view text, size_t at, std::string message)
{
    const std::string_view head = text.substr(0, at);
    const size_t nl = head.rfind('\n');
    const int line = 1 + int(std::count(head.begin(), head.end(), '\n'));
    const int col = int(nl == std::string_view::npos ? at : at - nl - 1) + 1;
    return {line, col, std::move(message), {}};
}

std::string times(uint64_t n) { return std::to_string(n) + (n == 1 ? " more time" : " more times"); }

// The faults as errors: each in its own file, in the order the music reaches
// them, the copies of one (an included file's, read again) counted into the
// first, the list cut after kMaxErrors with a count.
void settle(Ctx& cx)
{
    std::vector<Fault>& f = cx.faults;
    // Rewrites the line numbers in place, and the messages are moved out further down, so the same
    // faults must not be settled twice.
    for (Fault& x : f) {
        int file;
        locate(cx, x.e.line, file);
        if (file) x.e.file = cx.paths[size_t(file)];
    }
    // The number in which a fault was found breaks the last ties, which makes the order the same
    // on every run though std::sort is not stable.
    std::sort(f.begin(), f.end(), [](const Fault& a, const Fault& b) {
        return a.reach != b.reach         ? a.reach < b.reach
               : a.reachCol != b.reachCol ? a.reachCol < b.reachCol
                                          : a.found < b.found;
    });
    std::unordered_map<std::string, size_t> seen;  // by file, place and message
    size_t kept = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        const std::string key =
            f[i].e.file + '\n' + std::to_string(f[i].e.line) + ':' + std::to_string(f[i].e.col) + '\n' + f[i].e.message;
        const auto first = seen.find(key);
        if (first != seen.end()) {
            // The copy itself and those already counted into it: a first with 2 further and a copy
            // with 1 end at 2 + 1 + 1 = 4.
            f[first->second].further += f[i].further + 1;
            continue;
        }
        seen.emplace(key, kept);
        if (kept != i) f[kept] = std::move(f[i]);
        ++kept;
    }
    f.resize(kept);
    cx.errors.clear();
    for (size_t i = 0; i < f.size() && i < kMaxErrors; ++i) {
        Error& e = f[i].e;
        if (f[i].further) e.message += " (" + times(f[i].further) + " after this)";
        cx.errors.push_back(std::move(e));
    }
    if (f.size() > kMaxErrors) {
        // The loop above stopped short of this fault, so its place and file have not been moved
        // away and can carry the closing line.
        Error more = f[kMaxErrors].e;
        more.message = std::to_string(f.size() - kMaxErrors) + " more errors from here on are not listed (the first " +
                       std::to_string(kMaxErrors) + " are)";
        cx.errors.push_back(std::move(more));
    }
}

Score failed(Ctx& cx)
{
    settle(cx);
    return Score{{}, {}, std::move(cx.errors), 0, -1, std::move(cx.paths)};
}

}  // namespace

namespace internal {

bool playAll(std::string_view text, Ctx& cx, Played (&played)[kTracks], int& ref)
{
    ref = -1;
    // Comes before shareLines gives out line numbers, so the place is counted in the main text
    // itself.
    if (text.size() > kMaxText) {
        const Error e = errorAt(text, kMaxText, "the text goes on past 1 MiB");
        error(cx, e.line, e.col, e.message, ErrorKind::kLimit);
        settle(cx);
        return false;
    }
    shareLines(cx, text);
    define(cx);
    for (int t = 0; t < kTracks; ++t) {
        parse(cx, t);
        expand(cx, t);
        played[t] = playTrack(cx, t);
    }
    // Each check relies on what the ones before it have established, and checkLoop sets the ref
    // that the checks after it take. Moving one up would hand it a ref still at -1.
    if (cx.faults.empty()) checkTempo(cx, played);
    if (cx.faults.empty()) checkLoop(cx, played, ref);
    if (cx.faults.empty()) checkSilence(cx, played, ref);
    if (cx.faults.empty() && cx.beatsLine) mapBeats(cx, played, ref);
    settle(cx);
    return cx.errors.empty();
}

}  // namespace internal

Score compile(std::string_view text, const std::string& path, const ReadFile& read)
{
    Ctx cx;
    cx.paths.push_back(path);
    cx.read = &read;
    Played played[kTracks];
    int ref;
    if (!playAll(text, cx, played, ref)) return Score{{}, {}, std::move(cx.errors), 0, -1, std::move(cx.paths)};
    Score s = merge(cx, played, ref);
    if (s.notes.size() > kMaxRecords) {
        // The first record that does not fit may have no source line, so this walks back to the
        // nearest one that has. If there is none down to record 0, the error goes to 1:1.
        size_t at = kMaxRecords;
        while (at > 0 && s.origins[at].line == 0) --at;
        const Origin& o = s.origins[at];
        error(cx, o.line ? o.line : 1, o.line ? o.col : 1,
              "the score needs " + std::to_string(s.notes.size()) + " records, more than the " +
                  std::to_string(kMaxRecords) + " a score file holds",
              ErrorKind::kLimit);
        return failed(cx);
    }
    // Must stay below the limit check, whose error needs the running line number: settle would
    // otherwise locate a line that is located already.
    for (Origin& o : s.origins)
        if (o.line) locate(cx, o.line, o.file);
    s.files = std::move(cx.paths);
    return s;
}

std::string format(std::string_view file, const Error& e)
{
    return (e.file.empty() ? std::string(file) : e.file) + ":" + std::to_string(e.line) + ":" + std::to_string(e.col) +
           ": error: " + e.message;
}

}  // namespace zek::mml
