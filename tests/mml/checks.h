// SPDX-License-Identifier: Zlib
// What the score tests check compiled scores with: their errors listed, a
// text that must compile, and the onsets and ends of notes as the engine's
// envelope shows them.
#ifndef ZEK_MML_TEST_CHECKS_H
#define ZEK_MML_TEST_CHECKS_H

#include "mml.h"
#include "render.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zekscore {

using zek::mml::compile;
using zek::mml::Score;

inline std::string listed(const Score& s)
{
    std::string out;
    for (const zek::mml::Error& e : s.errors)
        out += std::to_string(e.line) + ":" + std::to_string(e.col) + ": " + e.message + "\n";
    return out;
}

// Text that must compile, into a score the engine can walk.
inline Score ok(const std::string& text)
{
    Score s = compile(text);
    EXPECT_TRUE(s.errors.empty()) << text << "\n" << listed(s);
    std::string why;
    EXPECT_TRUE(engineSafe(s.notes, why)) << text << "\n" << why;
    return s;
}

// The sample nearest (halves up) to `units` 1536ths of a whole note at a tempo.
inline size_t at(int64_t units, int64_t tempo)
{
    const int64_t num = units * ZEK_RATE * 240, den = 1536 * tempo;
    return size_t((2 * num + den) / (2 * den));
}

// What a listener hears of one channel, as the engine's envelope shows it:
// '+' where a note starts (the level leaves 0, or falls back to the start of
// an attack), '-' where the sound stops (the level falls to 0).
using Gates = std::vector<std::pair<size_t, char>>;

inline Gates gates(const std::vector<std::array<int16_t, ZEK_CHANNELS>>& levels, size_t from, size_t c)
{
    Gates out;
    // From the start the channel is silent; elsewhere the first sample is where it stands.
    int before = from ? levels[0][c] : 0;
    for (size_t k = from ? 1 : 0; k < levels.size(); ++k) {
        const int v = levels[k][c];
        // Nested so: clang 14 at -O2 drops every stop from two plain ifs.
        if (v == 0) {
            if (before > 0) out.push_back({from + k, '-'});
        } else if (before == 0 || v < before) {
            out.push_back({from + k, '+'});
        }
        before = v;
    }
    return out;
}

// Notes as (on, off) pairs of samples, as gates: a note that starts where the
// one before ends shows only its start.
inline Gates expectedGates(const std::vector<std::pair<size_t, size_t>>& notes)
{
    Gates out;
    for (size_t i = 0; i < notes.size(); ++i) {
        out.push_back({notes[i].first, '+'});
        if (i + 1 == notes.size() || notes[i + 1].first != notes[i].second) out.push_back({notes[i].second, '-'});
    }
    return out;
}

// The sample at which each record is read, following the score from its start.
inline std::vector<size_t> times(const Score& s)
{
    std::vector<size_t> out;
    size_t now = 0;
    for (const _NOTE& n : s.notes) {
        out.push_back(now);
        if (n.type == NOTE_WAIT) now += n.val;
    }
    return out;
}

}  // namespace zekscore

#endif
