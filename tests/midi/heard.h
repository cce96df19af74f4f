// SPDX-License-Identifier: Zlib
// What a compiled score plays, note by note, and where a grid step of a
// MIDI file falls in output samples: the two sides the tests compare.
#ifndef ZEK_MIDI_TEST_HEARD_H
#define ZEK_MIDI_TEST_HEARD_H

#include "mml.h"
#include "zektones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace heard {

struct Note {
    uint64_t on, off;  // samples: the key-on, the key-off (or the next key-on of the channel)
    int channel, key, tone, volume;
    bool operator==(const Note& o) const
    {
        return std::tie(on, off, channel, key, tone, volume) ==
               std::tie(o.on, o.off, o.channel, o.key, o.tone, o.volume);
    }
    bool operator<(const Note& o) const { return std::tie(on, channel, key) < std::tie(o.on, o.channel, o.key); }
};

inline std::ostream& operator<<(std::ostream& o, const Note& n)
{
    return o << "{" << n.on << "-" << n.off << " ch" << n.channel << " key " << n.key << " @" << n.tone << " v"
             << n.volume << "}";
}

// The notes of a score's records, in order of their key-ons.
inline std::vector<Note> notes(const std::vector<_NOTE>& records)
{
    std::vector<Note> out;
    int open[6] = {-1, -1, -1, -1, -1, -1};
    int volume[6] = {8, 8, 8, 8, 8, 8};
    uint64_t now = 0;
    for (const _NOTE& r : records) {
        const int c = r.op1 % 6;
        switch (r.type) {
        case NOTE_WAIT: now += r.val; break;
        case NOTE_VOL: volume[c] = int(r.val); break;
        case NOTE_KEYON:
            if (open[c] >= 0) out[size_t(open[c])].off = now;
            open[c] = int(out.size());
            out.push_back({now, now, c, r.op3, r.op2 + 1, volume[c]});
            break;
        case NOTE_KEYOFF:
            if (open[c] >= 0) out[size_t(open[c])].off = now;
            open[c] = -1;
            break;
        default: break;
        }
    }
    for (int c = 0; c < 6; ++c)
        if (open[c] >= 0) out[size_t(open[c])].off = now;
    std::stable_sort(out.begin(), out.end());
    return out;
}

// The records of text that must compile.
inline std::vector<_NOTE> compiled(const std::string& text)
{
    const zek::mml::Score s = zek::mml::compile(text);
    std::string errors;
    for (const auto& e : s.errors) errors += zek::mml::format("text", e) + "\n";
    EXPECT_TRUE(s.errors.empty()) << errors << text;
    return s.notes;
}

struct Tempo {
    int64_t step;
    int bpm;
};

// The output sample (nearest, halves up) at a step of a grid of a whole note /
// grid, with tempos in quarter notes a minute from the given steps.
inline uint64_t sampleAt(int64_t step, int grid, const std::vector<Tempo>& tempos)
{
    // A step at tempo b lasts ZEK_RATE * 240 / (b * grid) samples.
    int64_t num = 0, den = 1;
    for (size_t k = 0; k < tempos.size() && tempos[k].step < step; ++k) {
        const int64_t until = k + 1 < tempos.size() ? std::min(step, tempos[k + 1].step) : step;
        const int64_t n = (until - tempos[k].step) * ZEK_RATE * 240, d = int64_t(tempos[k].bpm) * grid;
        const int64_t l = std::lcm(den, d);
        num = num * (l / den) + n * (l / d);
        den = l;
    }
    return uint64_t((2 * num + den) / (2 * den));
}

}  // namespace heard

#endif
