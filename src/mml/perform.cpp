// SPDX-License-Identifier: Zlib
// perform(): the passes of compile() up to the merge, then each track's notes
// and the tempo track's tempos, the loop unrolled, with their exact times
// turned from output samples into quarter notes of the tempo track's tempo.
#include "perform.h"

#include "mml_internal.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace zek::mml {

using namespace internal;

namespace {

// p1 / q1 < p2 / q2, by their continued fractions, so that no product overflows.
bool lessFraction(uint64_t p1, uint64_t q1, uint64_t p2, uint64_t q2)
{
    for (bool flip = false;; flip = !flip) {  // flip: the question is turned round
        const uint64_t a1 = p1 / q1, a2 = p2 / q2;
        if (a1 != a2) return (a1 < a2) != flip;
        const uint64_t r1 = p1 % q1, r2 = p2 % q2;
        if (r1 == 0 || r2 == 0) return r1 != r2 && (r1 == 0) != flip;
        // r1 / q1 < r2 / q2 when q1 / r1 > q2 / r2.
        p1 = q1, q1 = r1, p2 = q2, q2 = r2;
    }
}

bool before(const Time& a, const Time& b)
{
    if (a.whole != b.whole) return a.whole < b.whole;
    return lessFraction(a.num, a.den, b.num, b.den);
}

// a - b for a >= b.
Time minus(const Time& a, const Time& b, bool& ok)
{
    const uint64_t g = std::gcd(a.den, b.den);
    uint64_t den, x, y;
    if (__builtin_mul_overflow(a.den / g, b.den, &den) || __builtin_mul_overflow(a.num, b.den / g, &x) ||
        __builtin_mul_overflow(b.num, a.den / g, &y)) {
        ok = false;
        return Time{};
    }
    if (x >= y) return normal(a.whole - b.whole, x - y, den, ok);
    return normal(a.whole - b.whole - 1, den - (y - x), den, ok);
}

Time times(const Time& t, uint64_t n, bool& ok)
{
    Time sum{};
    for (uint64_t k = 0; k < n; ++k) sum = add(sum, t, ok);
    return sum;
}

// A track's tempos in the order it plays them, its loop's body `passes` times,
// from tempo 120 at 0; one on each moment (the last), none repeating the one before.
std::vector<TempoChange> tempoMap(const Played& p, int passes, bool& ok)
{
    std::vector<TempoChange> all{{Time{}, 120, false}};
    for (const TempoChange& c : p.tempos)
        if (!c.body || !p.loops) all.push_back(c);
    for (int pass = 0; p.loops && pass < passes; ++pass) {
        const Time shift = times(p.loopLength, uint64_t(pass), ok);
        if (pass) all.push_back({add(p.loopAt, shift, ok), p.loopTempo, true});
        for (const TempoChange& c : p.tempos)
            if (c.body) all.push_back({add(c.at, shift, ok), c.bpm, true});
    }
    std::vector<TempoChange> out;
    for (const TempoChange& c : all) {
        if (!out.empty() && out.back().at == c.at) out.pop_back();
        if (out.empty() || out.back().bpm != c.bpm) out.push_back(c);
    }
    return out;
}

// Output samples to quarter notes along a tempo map.
class Clock {
public:
    Clock(std::vector<TempoChange> map, bool& rounded) : map_(std::move(map)), rounded_(rounded)
    {
        Time q{};
        double sum = 0;
        for (size_t k = 0; k < map_.size(); ++k) {
            if (k) {
                q = quarters(k - 1, map_[k].at);
                sum += (asDouble(map_[k].at) - asDouble(map_[k - 1].at)) * 4 * map_[k - 1].bpm / double(kWholeAt1);
            }
            at_.push_back(q);
            atDouble_.push_back(sum);
        }
    }

    Quarters of(const Time& t)
    {
        // The last change at or before t (the map starts at 0).
        const auto after = std::upper_bound(map_.begin() + 1, map_.end(), t,
                                            [](const Time& x, const TempoChange& c) { return before(x, c.at); });
        const size_t k = size_t(after - map_.begin()) - 1;
        const Time q = quarters(k, t);
        return Quarters{q.whole, q.num, q.den};
    }

    const std::vector<TempoChange>& map() const { return map_; }

private:
    std::vector<TempoChange> map_;
    std::vector<Time> at_;          // quarters at each change
    std::vector<double> atDouble_;  // the same, near enough, for when exact fractions fail
    bool& rounded_;

    // Quarters at t, in the segment that starts with change k: a quarter at
    // tempo b lasts kWholeAt1 / (4 b) samples.
    Time quarters(size_t k, const Time& t)
    {
        bool ok = true;
        const Time base = k < at_.size() ? at_[k] : Time{};
        const Time q = add(base, scale(minus(t, map_[k].at, ok), 4 * uint64_t(map_[k].bpm), kWholeAt1, ok), ok);
        if (ok) return q;
        rounded_ = true;  // too intricate: to 2^-20 of a quarter, from the sample times
        const double earlier = k < atDouble_.size() ? atDouble_[k] : 0;
        const double sum = earlier + (asDouble(t) - asDouble(map_[k].at)) * 4 * map_[k].bpm / double(kWholeAt1);
        const double whole = std::floor(sum);
        return Time{uint64_t(whole), uint64_t(std::llround((sum - whole) * 1048576.0)) % 1048576, 1048576};
    }
};

bool sameTempos(const std::vector<TempoChange>& a, const std::vector<TempoChange>& b, const Time& until)
{
    size_t i = 0, j = 0;
    for (;; ++i, ++j) {
        const bool aEnds = i == a.size() || !before(a[i].at, until);
        const bool bEnds = j == b.size() || !before(b[j].at, until);
        if (aEnds || bEnds) return aEnds && bEnds;
        if (!(a[i].at == b[j].at) || a[i].bpm != b[j].bpm) return false;
    }
}

}  // namespace

Performance perform(std::string_view text, int passes, const std::string& path, const ReadFile& read)
{
    Performance out;
    Ctx cx;
    cx.paths.push_back(path);
    cx.read = &read;
    Played played[kTracks];
    int ref;
    if (!playAll(text, cx, played, ref)) {
        out.errors = std::move(cx.errors);
        return out;
    }
    passes = std::max(passes, 1);
    out.key = cx.key;
    std::copy(cx.tones, cx.tones + 4, out.tones);
    for (int t = 0; t < kTracks && out.tempoTrack < 0; ++t)
        for (const Event& e : played[t].events)
            if (e.note.type == NOTE_KEYON) out.tempoTrack = t;
    bool ok = true;
    const int tempoTrack = std::max(out.tempoTrack, 0);
    Clock clock(tempoMap(played[tempoTrack], passes, ok), out.rounded);
    for (const TempoChange& c : clock.map()) out.tempos.push_back({clock.of(c.at), c.bpm});
    const Played& ruler = played[tempoTrack];
    for (const MeterChange& m : ruler.meters)
        if (!m.body || !ruler.loops) out.meters.push_back({clock.of(m.at), m.num, m.den});
    for (int pass = 0; ruler.loops && pass < passes; ++pass)
        for (const MeterChange& m : ruler.meters)
            if (m.body)
                out.meters.push_back(
                    {clock.of(add(m.at, times(ruler.loopLength, uint64_t(pass), ok), ok)), m.num, m.den});

    Time end{};
    for (int t = 0; t < kTracks; ++t) {
        const Played& p = played[t];
        const Time extra = p.loops ? times(p.loopLength, uint64_t(passes - 1), ok) : Time{};
        const Time trackEnd = add(p.end, extra, ok);
        if (before(end, trackEnd)) end = trackEnd;
        if (!sameTempos(tempoMap(p, passes, ok), clock.map(), trackEnd) && !p.events.empty()) out.ownTempo.push_back(t);
        int volume = kDefaultVolume;
        bool held = false;  // the last note has no key-off yet: an arpeggio's or a slide's next key ends it
        auto take = [&](const Event& e, const Time& shift) {
            const Time at = add(e.at, shift, ok);
            switch (e.note.type) {
            case NOTE_VOL:
                volume = int(e.note.val);
                out.volumes.push_back({t, clock.of(at), volume});
                break;
            case NOTE_KEYON:
                if (held) out.notes.back().off = clock.of(at);
                out.notes.push_back({t, clock.of(at), clock.of(at), e.note.op3, e.note.op2 + 1, volume, e.drum});
                held = true;
                break;
            case NOTE_KEYOFF:  // after its key-on
                out.notes.back().off = clock.of(at);
                held = false;
                break;
            case NOTE_MVOL: out.master = true; break;
            case NOTE_ENV1:
            case NOTE_ENV2: out.envelope = out.envelope || e.note.val; break;
            case NOTE_PDOWN: out.pitchDown = out.pitchDown || e.note.val; break;
            default: break;
            }
        };
        for (const Event& e : p.events)
            if (!e.body) take(e, Time{});
        for (int pass = 0; p.loops && pass < passes; ++pass) {
            const Time shift = times(p.loopLength, uint64_t(pass), ok);
            for (const Event& e : p.events)
                if (e.body) take(e, shift);
        }
    }
    out.end = clock.of(end);
    out.rounded = out.rounded || !ok;
    std::stable_sort(out.notes.begin(), out.notes.end(), [](const TimedNote& a, const TimedNote& b) {
        return before(Time{a.on.whole, a.on.num, a.on.den}, Time{b.on.whole, b.on.num, b.on.den});
    });
    std::stable_sort(out.volumes.begin(), out.volumes.end(), [](const TimedVolume& a, const TimedVolume& b) {
        return a.track != b.track ? a.track < b.track
                                  : before(Time{a.at.whole, a.at.num, a.at.den}, Time{b.at.whole, b.at.num, b.at.den});
    });
    return out;
}

}  // namespace zek::mml
