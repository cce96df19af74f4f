// SPDX-License-Identifier: Zlib
// compile(): the passes run in order (internal.h), the errors sorted by place.
#include "internal.h"

#include <algorithm>

namespace zek::mml {

namespace internal {

void error(Ctx& cx, int line, int col, std::string message) { cx.errors.push_back({line, col, std::move(message)}); }

// t counts from 0, so 2 gives "track C".
std::string trackName(int t) { return std::string("track ") + char('A' + t); }

}  // namespace internal

using namespace internal;

namespace {

bool before(const Error& a, const Error& b)
{
    // The message breaks ties, so identical errors end up side by side for std::unique in
    // playAll().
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
    return {line, col, std::move(message)};
}

}  // namespace

namespace internal {

bool playAll(std::string_view text, Ctx& cx, Played (&played)[kTracks], int& ref)
{
    ref = -1;
    if (text.size() > kMaxText) {
        cx.errors.push_back(errorAt(text, kMaxText, "the text goes on past 1 MiB"));
        return false;
    }
    // The segments are views into text, so text must outlive cx.
    shareLines(cx, text);
    // An error in one track doesn't stop the others, so one run reports errors from them all.
    for (int t = 0; t < kTracks; ++t) {
        parse(cx, t);
        played[t] = playTrack(cx, t);
    }
    // Dropped commands would shift a track's times, so loops are compared only when no errors were
    // found.
    if (cx.errors.empty()) checkLoop(cx, played, ref);
    std::sort(cx.errors.begin(), cx.errors.end(), before);
    // A line naming several tracks is parsed once for each, so "AB" can report the same mistake
    // twice.
    cx.errors.erase(std::unique(cx.errors.begin(), cx.errors.end(), same), cx.errors.end());
    return cx.errors.empty();
}

}  // namespace internal

Score compile(std::string_view text)
{
    Ctx cx;
    Played played[kTracks];
    int ref;
    // On failure the score has no records, length 0 and loop -1, just the errors.
    if (!playAll(text, cx, played, ref)) return Score{{}, {}, std::move(cx.errors), 0, -1};
    return merge(played, ref);
}

std::string format(std::string_view file, const Error& e)
{
    return std::string(file) + ":" + std::to_string(e.line) + ":" + std::to_string(e.col) + ": error: " + e.message;
}

}  // namespace zek::mml
