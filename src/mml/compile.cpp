// SPDX-License-Identifier: Zlib
// compile(): the passes run in order (internal.h), the errors sorted by place.
#include "internal.h"

#include <algorithm>

namespace zek::mml {

namespace internal {

void error(Ctx& cx, int line, int col, std::string message)
{
    cx.errors.push_back({line, col, std::move(message), {}});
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
    static const char* const kNames[12] = {"c", "c+", "d", "d+", "e", "f", "f+", "g", "g+", "a", "a+", "b"};
    const int octave = (key >= 0 ? key / 12 : (key - 11) / 12) + 1;
    return "o" + std::to_string(octave) + " " + kNames[key - 12 * (octave - 1)];
}

}  // namespace internal

using namespace internal;

namespace {

bool before(const Error& a, const Error& b)
{
    return a.line != b.line ? a.line < b.line : a.col != b.col ? a.col < b.col : a.message < b.message;
}

bool same(const Error& a, const Error& b) { return a.line == b.line && a.col == b.col && a.message == b.message; }

// Where byte `at` of the text stands.
Error errorAt(std::string_view text, size_t at, std::string message)
{
    const std::string_view head = text.substr(0, at);
    const size_t nl = head.rfind('\n');
    const int line = 1 + int(std::count(head.begin(), head.end(), '\n'));
    const int col = int(nl == std::string_view::npos ? at : at - nl - 1) + 1;
    return {line, col, std::move(message), {}};
}

// Errors sorted by place, each once, each in its own file.
void settle(Ctx& cx)
{
    std::sort(cx.errors.begin(), cx.errors.end(), before);
    cx.errors.erase(std::unique(cx.errors.begin(), cx.errors.end(), same), cx.errors.end());
    for (Error& e : cx.errors) {
        int file;
        locate(cx, e.line, file);
        if (file) e.file = cx.paths[size_t(file)];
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
    if (text.size() > kMaxText) {
        cx.errors.push_back(errorAt(text, kMaxText, "the text goes on past 1 MiB"));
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
    if (cx.errors.empty()) checkTempo(cx, played);
    if (cx.errors.empty()) checkLoop(cx, played, ref);
    if (cx.errors.empty()) checkSilence(cx, played, ref);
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
        size_t at = kMaxRecords;
        while (at > 0 && s.origins[at].line == 0) --at;
        const Origin& o = s.origins[at];
        error(cx, o.line ? o.line : 1, o.line ? o.col : 1,
              "the score needs " + std::to_string(s.notes.size()) + " records, more than the " +
                  std::to_string(kMaxRecords) + " a score file holds");
        return failed(cx);
    }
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
