// SPDX-License-Identifier: Zlib
// Sharing the notes out to the six tracks, one note at a time on each, in the
// order they start. A note goes to its part's home letter if that is free, else
// to the track its part used last, else to a track no part calls home, else to
// the free home of the part that needs its track again the latest. A drum part
// keeps to its home, and no other part's notes go there.
#include "plan.h"

#include <algorithm>

namespace zek::midi::plan {

namespace {

struct Tracks {
    int64_t busyUntil[kTracks] = {};  // the end of the last note placed
    int owner[kTracks];               // the part that calls it home; -1 none
    bool reserved[kTracks] = {};      // a drum part's
};

}  // namespace

std::array<std::vector<Sound>, kTracks> place(const std::vector<Sound>& sounds, const std::vector<Part>& parts,
                                              const Timeline& timeline, Report& report)
{
    Tracks tr;
    std::fill(std::begin(tr.owner), std::end(tr.owner), -1);
    for (size_t p = 0; p < parts.size(); ++p)
        for (int h : parts[p].homes) {
            tr.owner[h] = int(p);
            tr.reserved[h] = parts[p].drums;
        }
    // Each part's starts, to see how soon it needs its home again.
    std::vector<std::vector<int64_t>> starts(parts.size());
    for (const Sound& s : sounds) starts[size_t(s.part)].push_back(s.start);
    auto nextStart = [&](int part, int64_t after) {
        const auto& v = starts[size_t(part)];
        const auto it = std::upper_bound(v.begin(), v.end(), after);
        return it == v.end() ? INT64_MAX : *it;
    };

    std::vector<int> lastUsed(parts.size(), -1);
    std::array<std::vector<Sound>, kTracks> out;
    for (const Sound& s : sounds) {
        const Part& part = parts[size_t(s.part)];
        auto freeFor = [&](int t) { return t >= 0 && tr.busyUntil[t] <= s.start && tr.reserved[t] == part.drums; };
        int chosen = -1;
        for (int h : part.homes)
            if (chosen < 0 && freeFor(h)) chosen = h;
        if (chosen < 0 && !part.drums) {
            if (freeFor(lastUsed[size_t(s.part)])) chosen = lastUsed[size_t(s.part)];
            for (int t = 0; chosen < 0 && t < kTracks; ++t)
                if (tr.owner[t] < 0 && freeFor(t)) chosen = t;
            int64_t latest = -1;
            for (int t = 0; chosen < 0 && t < kTracks; ++t) {
                if (!freeFor(t)) continue;
                const int64_t need = nextStart(tr.owner[t], s.start - 1);
                if (need > latest) latest = need;
            }
            for (int t = 0; chosen < 0 && latest >= 0 && t < kTracks; ++t)
                if (freeFor(t) && nextStart(tr.owner[t], s.start - 1) == latest) chosen = t;
        }
        if (chosen < 0) {
            ++report.dropped;
            report.warn(timeline.where(s.start) + ": " + noteName(s.midiKey) + " of " + part.label +
                        " dropped: no track is free (" + (part.drums ? "the drum track plays" : "six notes sound") +
                        ")");
            continue;
        }
        tr.busyUntil[chosen] = s.end;
        lastUsed[size_t(s.part)] = chosen;
        out[size_t(chosen)].push_back(s);
    }
    return out;
}

}  // namespace zek::midi::plan
