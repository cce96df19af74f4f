// SPDX-License-Identifier: Zlib
// #beats: the score's tempo and metre as a map for the host (zekhost.h's
// zek_host_next_bar; docs/formats.md): entries that each start on a beat, at
// the exact sample the music reaches it, with the beat's length and where
// that beat stands in its bar. An entry starts where the tempo or the time
// signature changes, and at L, from which the engine replays the body at
// whole samples.
#include "mml_internal.h"

#include <algorithm>

namespace zek::mml::internal {

namespace {

struct Change {
    Time at;                // in the score's samples
    Time exact;             // where the beats are counted to: for L, where the first pass reaches it
    int bpm = 0;            // a tempo, or 0
    int num = 0, den = 0;   // a time signature, or 0
    int line = 0, col = 0;  // where an error about it goes
    bool loop = false;      // the loop point
};

struct Grid {
    Time start;     // the first beat
    Time beat;      // samples a beat lasts
    int beats = 4;  // in a bar
    int phase = 0;  // the first beat's place in its bar
};

// The track the others agree with: the loop's, else the one that ends last.
int leading(const Played (&p)[kTracks], int ref)
{
    if (ref >= 0) return ref;
    int t = 0;
    for (int k = 1; k < kTracks; ++k)
        if (p[t].end < p[k].end) t = k;
    return t;
}

Time beatLength(int bpm, int den, bool& ok) { return normal(0, kWholeAt1, uint64_t(bpm) * uint64_t(den), ok); }

void put(std::vector<_NOTE>& out, uint8_t field, uint8_t small, uint64_t val)
{
    out.push_back(_NOTE{NOTE_NOP, ZEK_BEATS_MARK, field, small, uint32_t(val)});
}

}  // namespace

void mapBeats(Ctx& cx, const Played (&p)[kTracks], int ref)
{
    const Played& q = p[leading(p, ref)];
    bool ok = true;
    const uint64_t loopSample = ref >= 0 ? rounded(p[ref].loopAt) : 0;
    const uint64_t loopLength = ref >= 0 ? rounded(p[ref].loopLength) : 0;
    // The body plays from L's sample: its times count from there.
    auto mapped = [&](const Time& at, bool body) {
        return body ? add(Time{loopSample, 0, 1}, sub(at, p[ref].loopAt, ok), ok) : at;
    };
    std::vector<Change> changes;
    if (ref >= 0) {  // first, to go first where a change of the body stands there too
        Change l{Time{loopSample, 0, 1}, p[ref].loopAt};
        l.line = q.loopLine;
        l.col = q.loopCol;
        l.loop = true;
        changes.push_back(l);
    }
    for (const TempoChange& c : q.tempos) {
        const Time at = mapped(c.at, c.body);
        changes.push_back({at, at, c.bpm, 0, 0, c.line, c.col});
    }
    for (const MeterChange& m : q.meters) {
        const Time at = mapped(m.at, m.body);
        changes.push_back({at, at, 0, m.num, m.den, cx.beatsLine, cx.beatsCol});
    }
    std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.at < b.at; });

    std::vector<Grid> grid{Grid{Time{}, beatLength(120, 4, ok), 4, 0}};
    int bpm = 120, den = 4;
    for (const Change& c : changes) {
        if (ref >= 0 && !(c.at < Time{loopSample + loopLength, 0, 1})) break;  // the loop's end replays its start
        Grid g = grid.back();
        const Time beats = scale(sub(c.exact, g.start, ok), g.beat.den, g.beat.whole * g.beat.den + g.beat.num, ok);
        if (c.num) {
            g.beats = c.num;
            g.phase = 0;
            den = c.den;
        } else if (beats.num != 0) {
            error(cx, c.line, c.col,
                  std::string(c.loop ? "L" : "this tempo change") +
                      " falls between two beats, where #beats cannot map it: put it on a beat of the time signature");
            return;
        } else {
            g.phase = int((uint64_t(g.phase) + beats.whole) % uint64_t(g.beats));
        }
        if (c.bpm) bpm = c.bpm;
        g.beat = beatLength(bpm, den, ok);
        g.start = c.at;
        if (grid.back().start == c.at)
            grid.back() = g;
        else
            grid.push_back(g);
        if (grid.size() > ZEK_BEATS_MAX) {
            error(cx, c.line, c.col,
                  "#beats maps at most " + std::to_string(ZEK_BEATS_MAX) +
                      " tempos and time signatures, L included: this one is past them",
                  ErrorKind::kLimit);
            return;
        }
        if (g.start.den > UINT32_MAX) ok = false;
    }
    if (!ok) {
        error(cx, cx.beatsLine, cx.beatsCol,
              "timing too intricate for #beats to map exactly (too many different tempos or lengths)",
              ErrorKind::kTimingTooIntricate);
        return;
    }
    put(cx.beats, 5, 0, loopSample);
    put(cx.beats, 6, 0, loopLength);
    for (const Grid& g : grid) {
        put(cx.beats, 0, uint8_t(g.beats), g.start.whole);
        put(cx.beats, 1, uint8_t(g.phase), g.start.num);
        put(cx.beats, 2, 0, g.start.den);
        put(cx.beats, 3, 0, g.beat.whole * g.beat.den + g.beat.num);
        put(cx.beats, 4, 0, g.beat.den);
    }
}

}  // namespace zek::mml::internal
