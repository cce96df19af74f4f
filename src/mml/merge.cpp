// SPDX-License-Identifier: Zlib
// Pass 4: the tracks' records merged into one score. First the loop's
// agreement across the tracks, then one stream of groups and waits, with the
// loop's mark (a NOTE_NOP) and its jump.
#include "internal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zek::mml::internal {

namespace {

// Note values: a whole note divided by twos and threes.
bool isNoteValue(int q)
{
    while (q % 2 == 0) q /= 2;
    while (q % 3 == 0) q /= 3;
    return q == 1;
}

// A span of time in words: "1/8 note (0.188 s)" at a tempo, or "0.004 s".
std::string span(const Time& a, const Time& b, int tempo)
{
    const double d = std::fabs(asDouble(a) - asDouble(b)) / ZEK_RATE;
    const double wholes = d * ZEK_RATE * tempo / double(kWholeAt1);
    char text[64];
    std::snprintf(text, sizeof text, "%.3f s", d);
    for (int q = 1; q <= 768; ++q) {
        const double p = std::round(wholes * q);
        if (!isNoteValue(q) || p < 1 || std::fabs(wholes * q - p) > 1e-6) continue;
        char notes[96];
        if (q == 1)
            std::snprintf(notes, sizeof notes, "%.0f whole note%s (%s)", p, p > 1 ? "s" : "", text);
        else
            std::snprintf(notes, sizeof notes, "%.0f/%d note (%s)", p, q, text);
        return notes;
    }
    return text;
}

}  // namespace

void checkLoop(Ctx& cx, const Played (&p)[kTracks], int& ref)
{
    ref = -1;
    int firstLoop = -1;
    for (int t = 0; t < kTracks; ++t) {
        if (p[t].hasLoopPoint && firstLoop < 0) firstLoop = t;
        if (p[t].loops && ref < 0) ref = t;
    }
    if (firstLoop >= 0 && ref < 0) {
        error(cx, p[firstLoop].loopLine, p[firstLoop].loopCol, "nothing after L to loop");
        return;
    }
    if (ref < 0) return;
    const Played& r = p[ref];
    const uint64_t loopSample = rounded(r.loopAt);
    for (int t = 0; t < kTracks; ++t) {
        const Played& q = p[t];
        if (t == ref) continue;
        if (q.loops) {
            if (!(q.loopAt == r.loopAt))
                error(cx, q.loopLine, q.loopCol,
                      trackName(t) + " reaches L " + span(q.loopAt, r.loopAt, q.loopTempo) +
                          (asDouble(q.loopAt) > asDouble(r.loopAt) ? " later" : " earlier") + " than " +
                          trackName(ref));
            else if (!(q.loopLength == r.loopLength))
                error(cx, q.lastLine, q.lastCol,
                      trackName(t) + "'s loop is " + span(q.loopLength, r.loopLength, q.endTempo) +
                          (asDouble(q.loopLength) > asDouble(r.loopLength) ? " longer" : " shorter") + " than " +
                          trackName(ref) + "'s");
            continue;
        }
        for (const Event& e : q.events)
            if (e.sample > loopSample && e.from.line) {  // a default setting has no line; its key on follows
                error(cx, e.from.line, e.from.col,
                      trackName(t) + " plays on past the loop point (L of " + trackName(ref) + ") but does not loop");
                break;
            }
    }
}

namespace {

// A key off that a key on of the same channel follows in the same group does nothing.
void dropIdleKeyoffs(std::vector<Event>& events)
{
    std::vector<Event> kept;
    kept.reserve(events.size());
    for (size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        bool idle = false;
        for (size_t j = i + 1; e.note.type == NOTE_KEYOFF && j < events.size(); ++j) {
            const Event& f = events[j];
            if (f.sample != e.sample || f.body != e.body || f.from.track != e.from.track) break;
            if (f.note.type == NOTE_KEYON) {
                idle = true;
                break;
            }
        }
        if (!idle) kept.push_back(e);
    }
    events.swap(kept);
}

// Without a loop the score ends when every track has ended and every release has run out.
uint64_t endSample(const Played (&p)[kTracks], const std::vector<Event>& events)
{
    uint64_t end = 0;
    for (const Played& q : p) end = std::max(end, rounded(q.end));
    uint32_t release[kTracks] = {};
    uint64_t off[kTracks] = {};
    uint32_t tail[kTracks] = {};
    for (const Event& e : events) {
        const int c = e.note.op1;
        if (e.note.type == NOTE_ENV2) {
            release[c] = e.note.val;
            tail[c] = std::max(tail[c], e.note.val);
        } else if (e.note.type == NOTE_KEYOFF) {
            off[c] = e.sample;
            tail[c] = release[c];
        }
    }
    for (int c = 0; c < kTracks; ++c) end = std::max(end, off[c] + tail[c]);
    return end;
}

}  // namespace

Score merge(const Played (&p)[kTracks], int ref)
{
    std::vector<Event> events;
    for (const Played& q : p) events.insert(events.end(), q.events.begin(), q.events.end());
    // Tracks went in in order and each in the order it played, so a stable
    // sort leaves every group in track order, then source order.
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.body != b.body ? b.body : a.sample < b.sample; });
    dropIdleKeyoffs(events);

    Score s;
    s.loop = -1;
    uint64_t now = 0;
    auto put = [&](_NOTE n, Origin o) {
        s.notes.push_back(n);
        s.origins.push_back(o);
    };
    auto waitUntil = [&](uint64_t sample) {
        if (sample > now) put(_NOTE{NOTE_WAIT, 0, 0, 0, uint32_t(sample - now)}, {-1, 0, 0});
        now = std::max(now, sample);
    };
    size_t i = 0;
    const Event* mvol = nullptr;  // the master volume the loop starts with
    for (; i < events.size() && !events[i].body; ++i) {
        waitUntil(events[i].sample);
        put(events[i].note, events[i].from);
        if (events[i].note.type == NOTE_MVOL) mvol = &events[i];
    }
    if (ref < 0) {
        waitUntil(endSample(p, events));
    } else {
        const uint64_t loopSample = rounded(p[ref].loopAt);
        waitUntil(loopSample);
        const uint32_t mark = uint32_t(s.notes.size());
        put(_NOTE{NOTE_NOP, 0, 0, 0, 0}, {-1, 0, 0});
        bool setsMvol = false;
        for (size_t k = i; k < events.size(); ++k) setsMvol = setsMvol || events[k].note.type == NOTE_MVOL;
        if (setsMvol && mvol) put(mvol->note, mvol->from);  // every pass starts as the first did
        for (; i < events.size(); ++i) {
            waitUntil(events[i].sample);
            put(events[i].note, events[i].from);
        }
        waitUntil(loopSample + rounded(p[ref].loopLength));
        put(_NOTE{NOTE_JUMP, 0, 0, 0, mark}, {-1, 0, 0});
        s.loop = int64_t(loopSample);
    }
    put(_NOTE{NOTE_WAIT, 0, 0, 0, 0}, {-1, 0, 0});
    s.length = uint32_t(now);
    return s;
}

}  // namespace zek::mml::internal
