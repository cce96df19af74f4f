// SPDX-License-Identifier: Zlib
// The timeline on the grid: the file's tempos rounded to whole quarter notes a
// minute, its time signatures laid out as bars, and where a step stands in them.
#include "midi_plan.h"
#include "mml.h"

#include <algorithm>
#include <cstdio>

namespace zek::midi::plan {

namespace {

constexpr int64_t kMicroMinute = 60000000;  // microseconds a minute

// The text has two decimals at most, with trailing zeros trimmed. The point stops the trimming, so
// 500000 gives "120.00" and then "120", never "12", while 485000 gives "123.71".
std::string bpmText(uint32_t us)
{
    char t[32];
    std::snprintf(t, sizeof t, "%.2f", double(kMicroMinute) / us);
    std::string s = t;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

void tempos(const Song& song, int grid, Timeline& tl, Report& report)
{
    tl.tempos.clear();
    if (song.smpte) {
        tl.tempos.push_back({0, 60});
        report.warn("the file counts time in SMPTE frames: read as quarter notes at 60 a minute (t60)");
        return;
    }
    // The opening tempo is kept unrounded. A first tempo after tick 0 leaves the start at MIDI's
    // default of 120.
    tl.opening = song.tempos.empty() || song.tempos.front().tick > 0
                     ? 120
                     : double(kMicroMinute) / song.tempos.front().usPerQuarter;
    size_t rounded = 0, merged = 0;
    std::string worst;
    int64_t worstError = 0;  // |60e6 - bpm * us| / us, scaled by 100
    for (const Tempo& m : song.tempos) {
        const int64_t at = toStep(m.tick, song.ppq, grid);
        // Integer division rounded to nearest: for 485000 it is (120000000 + 485000) / 970000 =
        // 124, the exact value being 123.71.
        int64_t bpm = (2 * kMicroMinute + m.usPerQuarter) / (2 * int64_t(m.usPerQuarter));
        if (bpm < 1 || bpm > zek::mml::kMaxTempo) {
            const int64_t to = std::clamp<int64_t>(bpm, 1, zek::mml::kMaxTempo);
            report.each(Report::kTempoRange,
                        tl.where(at) + ": tempo " + bpmText(m.usPerQuarter) + " is outside t1 to t" +
                            std::to_string(zek::mml::kMaxTempo) + ": written as t" + std::to_string(to),
                        tl.barAt(at), at);
            bpm = to;
        } else {
            // A whole tempo is seldom a whole number of microseconds: 130 is stored as 461538, and
            // its error here truncates to 0, so it isn't reported. For 485000 written as t124 the
            // error is 28, or 0.28 a minute.
            const int64_t error = 100 * std::abs(kMicroMinute - bpm * m.usPerQuarter) / m.usPerQuarter;
            if (error > 1) {  // more than 0.01 a minute off
                ++rounded;
                if (error > worstError) {
                    worstError = error;
                    worst = bpmText(m.usPerQuarter) + " at " + tl.where(at) + " as t" + std::to_string(bpm);
                }
            }
        }
        if (!tl.tempos.empty() && tl.tempos.back().at == at) {
            // Only a differing value counts as left out; a repeat on the same step loses nothing.
            if (tl.tempos.back().bpm != int(bpm)) ++merged;
            tl.tempos.back().bpm = int(bpm);
        } else {
            tl.tempos.push_back({at, int(bpm)});
        }
    }
    if (tl.tempos.empty() || tl.tempos.front().at > 0) tl.tempos.insert(tl.tempos.begin(), {0, 120});
    // This runs after the default 120 goes in at step 0, so a first explicit t120 folds into it.
    tl.tempos.erase(std::unique(tl.tempos.begin(), tl.tempos.end(),
                                [](const TempoAt& a, const TempoAt& b) { return a.bpm == b.bpm; }),
                    tl.tempos.end());
    if (rounded)
        report.warn(std::to_string(rounded) + " tempo" + (rounded > 1 ? "s are" : " is") +
                    " not a whole number of quarter notes a minute: rounded, the furthest " + worst);
    if (merged)
        report.warn(std::to_string(merged) + " tempo change" + (merged > 1 ? "s" : "") +
                    " on the grid step of a later one left out");
}

// True if n has no prime factor above 7: 126 = 2 * 3 * 3 * 7 passes, 121 = 11 * 11 does not. n
// must be at least 1, since 0 would divide forever.
bool smooth(int n)
{
    for (int p : {2, 3, 5, 7})
        while (n % p == 0) n /= p;
    return n == 1;
}

}  // namespace

// Sums the steps each non-smooth tempo value lasts over all its stretches and returns the values
// from the shortest total to the longest, equal totals by lower tempo first.
std::vector<int> briefestFirst(const Timeline& tl)
{
    const int64_t end = tl.bars.empty() ? 0 : tl.bars.back().start + tl.bars.back().length;
    std::vector<std::pair<int64_t, int>> played;  // steps, value
    for (size_t k = 0; k < tl.tempos.size(); ++k) {
        if (smooth(tl.tempos[k].bpm)) continue;
        // The last tempo lasts to the end of the bars; the max keeps its span from going negative
        // when it starts beyond them.
        const int64_t until = k + 1 < tl.tempos.size() ? tl.tempos[k + 1].at : std::max(end, tl.tempos[k].at);
        auto it =
            std::find_if(played.begin(), played.end(), [&](const auto& p) { return p.second == tl.tempos[k].bpm; });
        // push_back may move the storage, so the iterator is taken afresh.
        if (it == played.end()) played.push_back({0, tl.tempos[k].bpm}), it = played.end() - 1;
        it->first += until - tl.tempos[k].at;
    }
    std::sort(played.begin(), played.end());
    std::vector<int> out;
    for (const auto& p : played) out.push_back(p.second);
    return out;
}

std::string smoothTempos(Timeline& tl, const std::vector<int>& values)
{
    std::string named;
    size_t shown = 0;
    for (int bpm : values) {
        int to = bpm;
        // Searches outwards one step at a time, trying the higher neighbour first: 121 rejects 122
        // = 2 * 61 and takes 120. It ends at 1 at the latest, which is smooth.
        for (int d = 1; !smooth(to); ++d) to = bpm + d <= zek::mml::kMaxTempo && smooth(bpm + d) ? bpm + d : bpm - d;
        std::string first;
        for (TempoAt& t : tl.tempos)
            if (t.bpm == bpm) {
                if (first.empty()) first = tl.where(t.at);
                t.bpm = to;
            }
        // Only the first eight changes are spelt out, but the tempos are changed for all values.
        if (++shown <= 8)
            named += (named.empty() ? "" : ", ") + ("t" + std::to_string(bpm) + " as t" + std::to_string(to)) +
                     " (from " + first + ")";
        else if (shown == 9)
            named += ", ...";
    }
    // Replacement can make neighbours equal, such as t120 followed by a t121 that became t120.
    tl.tempos.erase(std::unique(tl.tempos.begin(), tl.tempos.end(),
                                [](const TempoAt& a, const TempoAt& b) { return a.bpm == b.bpm; }),
                    tl.tempos.end());
    return named;
}

// The grid is in steps a whole note, which is 4 * ppq ticks. Halves round up: with ppq 480 and
// grid 16, tick 60 is (1920 + 1920) / 3840 = step 1 and tick 59 is step 0. ppq must not be 0.
int64_t toStep(uint64_t tick, uint32_t ppq, int grid)
{
    return int64_t((2 * tick * uint64_t(grid) + 4 * uint64_t(ppq)) / (8 * uint64_t(ppq)));
}

// Octaves count from -1, so key 60 is in octave 4.
std::string noteName(int midiKey)
{
    // The language's name of the key, spelt as MIDI programs name notes: C#4.
    std::string name = zek::mml::kKeyNames[midiKey % 12];
    name[0] = char(name[0] - 'a' + 'A');
    if (name.size() > 1) name[1] = '#';
    return name + std::to_string(midiKey / 12 - 1);
}

// Finds the first bar that starts after the step and goes back one, which needs the bars in
// ascending order. A step past the end belongs to the last bar.
size_t Timeline::barAt(int64_t step) const
{
    if (bars.empty()) return 0;
    const auto it =
        std::upper_bound(bars.begin(), bars.end(), step, [](int64_t s, const Bar& b) { return s < b.start; });
    return it == bars.begin() ? 0 : size_t(it - bars.begin()) - 1;
}

std::string Timeline::where(int64_t step) const
{
    if (bars.empty()) return "bar 1 beat 1";
    const size_t i = barAt(step);
    const Bar& b = bars[i];
    // Beats are 1 / 2^unitLog2 of a whole note: (step - start) * 2^unitLog2 / grid of them.
    const int64_t num = (step - b.start) * (int64_t(1) << b.unitLog2), den = grid;
    std::string beat = std::to_string(1 + num / den);
    if (num % den) {
        char t[16];
        std::snprintf(t, sizeof t, "%.3f", double(num % den) / double(den));
        std::string f = t + 1;  // ".250"
        while (f.back() == '0') f.pop_back();
        beat += f;
    }
    return "bar " + std::to_string(i + 1) + " beat " + beat;
}

// Returns false once more than kMaxBars bars are needed, with tl.bars partly filled and the tempos
// not yet worked out. Otherwise there is at least one bar, even if end is 0.
bool makeTimeline(const Song& song, int grid, int64_t end, Timeline& tl, Report& report)
{
    tl.grid = grid;
    tl.bars.clear();
    // The time signatures on the grid, the last of any on one step; 4/4 until the first.
    std::vector<std::pair<int64_t, Meter>> meters{{0, Meter{0, 4, 2, 0}}};
    for (const Meter& m : song.meters) {
        const int64_t at = toStep(m.tick, song.ppq, grid);
        if (meters.back().first == at)
            meters.back().second = m;
        else
            meters.push_back({at, m});
    }
    bool offGrid = false;
    size_t cut = 0;
    std::string firstCut;
    for (size_t k = 0; k < meters.size(); ++k) {
        int64_t from = meters[k].first;
        const int64_t until = k + 1 < meters.size() ? meters[k + 1].first : std::max(end, from + 1);
        if (from >= end && !tl.bars.empty()) break;
        const Meter& m = meters[k].second;
        // Bar n of this time signature starts at from + n * beats * grid / 2^unitLog2, rounded.
        // A bar shorter than a step is made one step long.
        int64_t num = int64_t(m.beats) * grid, den = int64_t(1) << m.unitLog2;
        offGrid = offGrid || num % den;
        if (num < den) num = den = 1;
        const bool last = k + 1 == meters.size();
        // With 16-step bars and the second time signature at step 36, the pickup is 4 steps and
        // full bars start at 4 and 20.
        if (k == 0 && !last && num % den == 0 && (until - from) % (num / den) != 0) {
            // The second time signature falls inside a bar of the first: the song
            // opens with a pickup of what the bars before it leave over.
            const int64_t pickup = (until - from) % (num / den);
            tl.bars.push_back({from, pickup, m.beats, m.unitLog2});
            from += pickup;
        }
        for (int64_t n = 0;; ++n) {
            // Each start is computed from the first bar, not the previous one, so rounding doesn't
            // build up: bars of 2.5 steps start at 0, 3, 5 and 8.
            const int64_t start = from + (2 * n * num + den) / (2 * den);
            if (start >= until || (start >= end && !tl.bars.empty())) break;
            if (tl.bars.size() == kMaxBars) return false;
            int64_t next = from + (2 * (n + 1) * num + den) / (2 * den);
            // The last time signature has nothing to run into, so its final bar keeps its full
            // length past the end.
            if (next > until && !last) {
                if (!cut++) firstCut = "bar " + std::to_string(tl.bars.size() + 1);
                next = until;
            }
            tl.bars.push_back({start, next - start, m.beats, m.unitLog2});
        }
    }
    if (offGrid)
        report.warn("a time signature's bar is not a whole number of grid steps (1/" + std::to_string(grid) +
                    "): its bar lines are rounded to the grid");
    if (cut)
        report.warn(std::to_string(cut) + " time signature" + (cut > 1 ? "s fall" : " falls") +
                    " inside a bar, the first in " + firstCut + ": the bar ends there");
    // Comes last because the tempo messages name bars and beats.
    tempos(song, grid, tl, report);
    return true;
}

}  // namespace zek::midi::plan
