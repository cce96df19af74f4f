// SPDX-License-Identifier: Zlib
// Warnings of single events, told a few of each kind in full and the rest as
// an exact count with the bars they fall in, so that a file that drops
// thousands of notes gives a page of warnings rather than thousands of lines.
#include "midi_plan.h"

#include <algorithm>

namespace zek::midi::plan {

namespace {

constexpr size_t kMaxRanges = 12;  // runs of bars named before "..."

const char* const kNames[Report::kKinds] = {"notes dropped", "tempos out of range"};

}  // namespace

void Report::each(Kind kind, std::string line, size_t bar, int64_t step)
{
    events_[kind].push_back({step, bar, std::move(line)});
}

std::string Report::bars(Kind kind) const
{
    std::vector<size_t> b;
    for (const Event& e : events_[kind]) b.push_back(e.bar + 1);
    return barList(b);
}

std::string barsOf(const Timeline& timeline, const std::vector<int64_t>& steps)
{
    std::vector<size_t> b;
    for (int64_t s : steps) b.push_back(timeline.barAt(s) + 1);
    return Report::barList(b);
}

std::string Report::barList(std::vector<size_t> b)
{
    std::sort(b.begin(), b.end());
    b.erase(std::unique(b.begin(), b.end()), b.end());
    std::string out = b.size() == 1 ? "bar " : "bars ";
    size_t ranges = 0;
    for (size_t i = 0; i < b.size();) {
        size_t j = i;
        while (j + 1 < b.size() && b[j + 1] == b[j] + 1) ++j;
        if (++ranges > kMaxRanges) return out + ", ...";
        out += (i ? ", " : "") + std::to_string(b[i]) + (j > i ? "-" + std::to_string(b[j]) : "");
        i = j + 1;
    }
    return out;
}

void Report::tell()
{
    for (int k = 0; k < kKinds; ++k) {
        std::vector<Event>& v = events_[k];
        std::stable_sort(v.begin(), v.end(), [](const Event& a, const Event& b) { return a.step < b.step; });
        const size_t shown = verbose ? v.size() : std::min(v.size(), kShown);
        for (size_t i = 0; i < shown; ++i) warn(v[i].line);
        if (shown < v.size())
            warn(std::to_string(v.size() - shown) + " more " + kNames[k] + " not listed, " + std::to_string(v.size()) +
                 " in all, in " + bars(Kind(k)) + " (--verbose lists every one)");
    }
}

}  // namespace zek::midi::plan
