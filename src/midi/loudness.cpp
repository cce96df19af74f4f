// SPDX-License-Identifier: Zlib
// The volume scale: velocities become v on the curve v = S (velocity / 127)^2,
// S = 16 unless the notes that sound together would then pass the level the
// headroom leaves, in which case S is the largest that keeps them below it.
// A channel peaks at v x master volume x ZEK_TONE_PEAK and the channels add
// up, so the loudest moment of the score is the largest sum of the v of the
// notes sounding at once.
#include "midi_plan.h"
#include "zekformats.h"
#include "zektones.h"

#include <algorithm>
#include <cmath>

namespace zek::midi::plan {

namespace {

constexpr int kFullScale = 32767;
constexpr int kUnit = ZEK_START_MVOL * ZEK_TONE_PEAK;  // one v at the host's master volume
constexpr int kCurve = 16;                             // S of the fixed curve, where velocity 127 is v16
constexpr int kFine = 16;                              // S is sought in 1/16 steps

int volumeAt(int velocity, int scale)  // scale in 1/kFine
{
    const int64_t den = int64_t(kFine) * 127 * 127;
    const int64_t v = (2 * int64_t(scale) * velocity * velocity + den) / (2 * den);
    return int(std::max<int64_t>(1, v));
}

// The largest sum of v sounding at once. A drum track's hit is counted until
// the next, as its release may ring on after its key-off.
int peakOf(const std::array<std::vector<Sound>, kTracks>& tracks, const std::vector<bool>& drums, int scale)
{
    std::vector<std::pair<int64_t, int>> edges;  // step, change of the sum; ends before starts on one step
    for (int t = 0; t < kTracks; ++t) {
        const auto& v = tracks[size_t(t)];
        for (size_t i = 0; i < v.size(); ++i) {
            const int64_t end = drums[size_t(t)] ? (i + 1 < v.size() ? v[i + 1].start : INT64_MAX) : v[i].end;
            const int level = scale < 0 ? v[i].volume : volumeAt(v[i].velocity, scale);
            edges.push_back({v[i].start, level});
            edges.push_back({end, -level});
        }
    }
    std::sort(edges.begin(), edges.end());
    int sum = 0, peak = 0;
    for (const auto& e : edges) peak = std::max(peak, sum += e.second);
    return peak;
}

}  // namespace

Loudness loudness(std::array<std::vector<Sound>, kTracks>& tracks, const std::vector<bool>& drums, double headroom)
{
    Loudness l;
    l.headroom = headroom;
    const int budget = headroom < 0 ? INT32_MAX : int(kFullScale * std::pow(10.0, -headroom / 20) / kUnit);
    int scale = kCurve * kFine;
    if (peakOf(tracks, drums, scale) > budget) {
        int lo = 0, hi = scale;  // peakOf(lo) fits or lo is 0, peakOf(hi) does not
        while (hi - lo > 1) {
            const int mid = (lo + hi) / 2;
            (peakOf(tracks, drums, mid) <= budget ? lo : hi) = mid;
        }
        scale = std::max(lo, 1);
    }
    l.scale = double(scale) / kFine;
    for (auto& v : tracks)
        for (Sound& s : v) s.volume = volumeAt(s.velocity, scale);
    l.peak = peakOf(tracks, drums, -1);
    l.peakDb = l.peak ? 20 * std::log10(double(l.peak) * kUnit / kFullScale) : -INFINITY;
    return l;
}

}  // namespace zek::midi::plan
