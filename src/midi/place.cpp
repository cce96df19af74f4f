// SPDX-License-Identifier: Zlib
// Sharing the notes out to the six tracks by musical priority. The notes are
// placed most important first, each on a track free for its whole length, so
// that a note is only ever dropped for notes that matter more: first the bass
// line (the lowest note of the lowest part) and the melody (the top note of
// the highest part, or of a part clearly louder), then the top notes of the
// other parts, then the outer notes of chords, and the inner chord tones last
// (roles() says which parts are the bass and the melody).
// A note goes to its part's home letter, else to the track its part played on
// just before, else to a track no part calls home, else to any free track
// (the lowest letter). A
// part chosen by --map owns its letters: no other part's notes go there, and
// its own go nowhere else but to letters no part owns. A drum part keeps to its
// home alone.
#include "midi_plan.h"

#include <algorithm>
#include <map>

namespace zek::midi::plan {

namespace {

constexpr int kLouder = 3;  // v steps louder on average that make a line the melody over a higher one

// The bass part and the melody part. The bass is the part whose middle key is
// the lowest. The melody is a line (a part that plays one note at a time more
// often than chords, fewer than 1.5 notes a start) other than the bass: the
// highest by its middle key, or a line within an octave of it that is kLouder
// steps louder on average. Without such a line, the highest part.
void roles(const std::vector<Sound>& sounds, const std::vector<Part>& parts, int& bass, int& melody)
{
    struct Stats {
        std::vector<int> keys;
        int64_t volume = 0, starts = 0, lastStart = -1;
        int middle = 0;
    };
    std::vector<Stats> st(parts.size());
    for (const Sound& s : sounds) {
        if (parts[size_t(s.part)].drums) continue;
        Stats& x = st[size_t(s.part)];
        x.keys.push_back(s.key);
        x.volume += s.volume;
        if (s.start != x.lastStart) ++x.starts, x.lastStart = s.start;
    }
    bass = melody = -1;
    for (size_t p = 0; p < parts.size(); ++p) {
        auto& k = st[p].keys;
        if (k.empty()) continue;
        std::nth_element(k.begin(), k.begin() + long(k.size() / 2), k.end());
        st[p].middle = k[k.size() / 2];
        if (bass < 0 || st[p].middle < st[size_t(bass)].middle) bass = int(p);
    }
    auto line = [&](size_t p) {
        return !st[p].keys.empty() && int(p) != bass && 2 * st[p].keys.size() < 3 * size_t(st[p].starts);
    };
    auto loudness = [&](size_t p) { return double(st[p].volume) / double(st[p].keys.size()); };
    for (size_t p = 0; p < parts.size(); ++p)
        if (line(p) && (melody < 0 || st[p].middle > st[size_t(melody)].middle)) melody = int(p);
    if (melody < 0) {
        for (size_t p = 0; p < parts.size(); ++p)
            if (!st[p].keys.empty() && (melody < 0 || st[p].middle > st[size_t(melody)].middle)) melody = int(p);
        return;
    }
    const int top = melody;
    for (size_t p = 0; p < parts.size(); ++p)
        if (line(p) && st[p].middle + 12 >= st[size_t(top)].middle && loudness(p) >= loudness(size_t(melody)) + kLouder)
            melody = int(p);
}

// Each sound's rank, 0 placed first: 0 the bass line and the melody, 1 the top
// notes of the other parts, 2 the outer notes of chords, 3 inner chord tones.
// A chord is the notes of one part that begin on one step.
std::vector<int> ranks(const std::vector<Sound>& sounds, const std::vector<Part>& parts)
{
    int bass, melody;
    roles(sounds, parts, bass, melody);
    std::vector<int> rank(sounds.size(), 3);
    std::map<std::pair<int64_t, int>, std::pair<size_t, size_t>> chords;  // (step, part): its top, its bottom
    for (size_t i = 0; i < sounds.size(); ++i) {
        const auto key = std::make_pair(sounds[i].start, sounds[i].part);
        const auto it = chords.find(key);
        if (it == chords.end()) {
            chords[key] = {i, i};
            continue;
        }
        if (sounds[i].key > sounds[it->second.first].key) it->second.first = i;
        if (sounds[i].key < sounds[it->second.second].key) it->second.second = i;
    }
    for (const auto& [where, ends] : chords) {
        const int part = where.second;
        const auto [top, bottom] = ends;
        if (parts[size_t(part)].drums) {
            rank[top] = 0;
            continue;
        }
        rank[bottom] = part == bass ? 0 : 2;
        rank[top] = part == melody ? 0 : part == bass ? std::min(rank[top], 2) : 1;
        if (top == bottom && part == bass) rank[top] = 0;
    }
    return rank;
}

// The notes placed on a track, by start; none overlap.
class Track {
public:
    bool freeFor(int64_t start, int64_t end) const
    {
        const auto next = busy_.lower_bound(start);
        if (next != busy_.end() && next->first < end) return false;
        return next == busy_.begin() || std::prev(next)->second <= start;
    }
    void take(int64_t start, int64_t end) { busy_[start] = end; }

private:
    std::map<int64_t, int64_t> busy_;  // start -> end
};

}  // namespace

std::array<std::vector<Sound>, kTracks> place(const std::vector<Sound>& sounds, const std::vector<Part>& parts,
                                              const Timeline& timeline, Report& report)
{
    int owner[kTracks];  // the part that calls a track home; -1 none
    std::fill(std::begin(owner), std::end(owner), -1);
    for (size_t p = 0; p < parts.size(); ++p)
        for (int h : parts[p].homes) owner[h] = int(p);
    const std::vector<int> rank = ranks(sounds, parts);
    std::vector<size_t> order(sounds.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rank[a] < rank[b]; });

    Track tracks[kTracks];
    std::vector<std::map<int64_t, int>> played(parts.size());  // each part's notes placed: start -> track
    std::vector<std::pair<size_t, int>> chosen;                // sound, track
    for (size_t i : order) {
        const Sound& s = sounds[i];
        const Part& part = parts[size_t(s.part)];
        auto may = [&](int t) {
            if (t < 0 || !tracks[t].freeFor(s.start, s.end)) return false;
            if (owner[t] == s.part) return true;
            if (part.drums || (owner[t] >= 0 && parts[size_t(owner[t])].drums)) return false;
            return owner[t] < 0 || !(part.strict || parts[size_t(owner[t])].strict);
        };
        int track = -1;
        for (int h : part.homes)
            if (track < 0 && may(h)) track = h;
        const auto& mine = played[size_t(s.part)];
        if (track < 0 && !mine.empty()) {
            auto before = mine.upper_bound(s.start);
            if (before != mine.begin() && may(std::prev(before)->second)) track = std::prev(before)->second;
        }
        for (int t = 0; track < 0 && t < kTracks; ++t)
            if (owner[t] < 0 && may(t)) track = t;
        for (int t = 0; track < 0 && t < kTracks; ++t)
            if (may(t)) track = t;
        if (track < 0) {
            ++report.dropped;
            const char* why = part.drums    ? "the drum track plays"
                              : part.strict ? "its letters sound"
                                            : "six notes sound";
            report.each(Report::kDropped,
                        timeline.where(s.start) + ": " + noteName(s.midiKey) + " of " + part.label +
                            " dropped: no track is free (" + why + ")",
                        timeline.barAt(s.start), s.start);
            continue;
        }
        tracks[track].take(s.start, s.end);
        played[size_t(s.part)][s.start] = track;
        chosen.push_back({i, track});
    }
    std::sort(chosen.begin(), chosen.end());
    std::array<std::vector<Sound>, kTracks> out;
    for (const auto& [i, t] : chosen) out[size_t(t)].push_back(sounds[i]);
    return out;
}

}  // namespace zek::midi::plan
