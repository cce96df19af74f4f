// SPDX-License-Identifier: Zlib
// zekmml --midi: the score as a MIDI file. The step chain: read the text,
// perform it (the score compiler's timing), turn the performance into a MIDI
// file (fromScore), write it.
#include "zekmml_midi.h"

#include "files.h"
#include "from_score.h"
#include "mml.h"
#include "perform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Performs a score and writes it out as the bytes of a MIDI file, to a path or to standard output.
// Each stage must succeed before the next one runs, and put gets the bytes only when the whole
// file stands in memory, so bad input returns 2 with no output begun and only a failed write
// returns 3.
bool put(const std::string& path, const std::string& bytes)
{
    std::string why;
    if (path == "-") {
        // The flush belongs to the test: a full disk may show only when the buffer is written out,
        // and without it the loss would pass as success.
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0) return true;
        why = std::string("cannot write to standard output: ") + std::strerror(errno);
    } else if (zek::files::write(path, bytes, why)) {
        return true;
    }
    std::fprintf(stderr, "%s: error: %s\n", path.c_str(), why.c_str());
    return false;
}

}  // namespace

int zekmmlMidi(const std::string& in, const std::string& out, int loops)
{
    std::string text, why;
    if (!zek::files::readText(in, zek::mml::kMaxText, text, why)) {
        std::fprintf(stderr, "%s: error: %s\n", in.c_str(), why.c_str());
        return 2;
    }
    // An included file is read under the same size limit as the score itself.
    const zek::mml::ReadFile includes = [](const std::string& path, std::string& t, std::string& w) {
        return zek::files::readText(path, zek::mml::kMaxText, t, w);
    };
    const zek::mml::Performance p = zek::mml::perform(text, loops, in, includes);
    for (const zek::mml::Error& e : p.errors) std::fprintf(stderr, "%s\n", zek::mml::format(in, e).c_str());
    // Checked after the loop, so that the whole list is printed before giving up.
    if (!p.errors.empty()) return 2;
    const zek::midi::Written w = zek::midi::fromScore(p, in.substr(in.find_last_of('/') + 1));
    if (!w.error.empty()) {
        std::fprintf(stderr, "%s: error: %s\n", in.c_str(), w.error.c_str());
        return 2;
    }
    for (const std::string& m : w.warnings) std::fprintf(stderr, "%s: warning: %s\n", in.c_str(), m.c_str());
    return put(out, w.bytes) ? 0 : 3;
}
