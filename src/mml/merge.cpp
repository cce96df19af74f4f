// SPDX-License-Identifier: Zlib
// Pass 4: the tracks' records merged into one score. First the loop's
// agreement across the tracks, then one stream of groups and waits, with the
// loop's mark (a NOTE_NOP) and its jump.
#include "mml_internal.h"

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

// A count of whole notes in words, if it is a simple one: "1/8 note", "3
// whole notes"; empty if not.
std::string inNotes(double wholes)
{
    for (int q = 1; q <= 768; ++q) {
        const double p = std::round(wholes * q);
        if (!isNoteValue(q) || p < 1 || std::fabs(wholes * q - p) > 1e-6) continue;
        char notes[96];
        if (q == 1)
            std::snprintf(notes, sizeof notes, "%.0f whole note%s", p, p > 1 ? "s" : "");
        else
            std::snprintf(notes, sizeof notes, "%.0f/%d note", p, q);
        return notes;
    }
    return "";
}

// "tracks A, C and D" or "track A".
std::string tracksNamed(const std::vector<int>& ts)
{
    if (ts.size() == 1) return trackName(ts[0]);
    std::string s = "tracks ";
    for (size_t i = 0; i < ts.size(); ++i)
        s += std::string(i == 0 ? "" : i + 1 == ts.size() ? " and " : ", ") + char('A' + ts[i]);
    return s;
}

// Where the blame for a track that differs can start: its last bar check.
std::string lastCheck(const Ctx& cx, const Check& c)
{
    return c.line ? "; its last bar check that held is at " + place(cx, c.line, c.col) : "";
}

// Splits the tracks into groups that agree on key(t), largest first (ties:
// the group of the earliest track first).
template <typename Key> std::vector<std::vector<int>> agreeing(const std::vector<int>& tracks, Key key)
{
    std::vector<std::vector<int>> groups;
    for (int t : tracks) {
        bool placed = false;
        for (auto& g : groups)
            if (key(g[0]) == key(t)) {
                g.push_back(t);
                placed = true;
                break;
            }
        if (!placed) groups.push_back({t});
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const std::vector<int>& a, const std::vector<int>& b) { return a.size() > b.size(); });
    return groups;
}

}  // namespace

std::string span(const Time& a, const Time& b, int tempo)
{
    const double d = std::fabs(asDouble(a) - asDouble(b)) / ZEK_RATE;
    char text[64];
    std::snprintf(text, sizeof text, "%.3f s", d);
    const std::string notes = inNotes(d * ZEK_RATE * tempo / double(kWholeAt1));
    return notes.empty() ? text : notes + " (" + text + ")";
}

std::string noteLength(const Time& wholes)
{
    const std::string notes = inNotes(asDouble(wholes));
    if (!notes.empty()) return notes;
    char text[64];
    std::snprintf(text, sizeof text, "%.4f of a whole note", asDouble(wholes));
    return text;
}

void checkTempo(Ctx& cx, const Played (&p)[kTracks])
{
    // The start, and every moment at which a track changes its tempo.
    std::vector<Time> moments{Time{}};
    for (const Played& q : p)
        for (const TempoChange& c : q.tempos) moments.push_back(c.at);
    std::sort(moments.begin(), moments.end());
    moments.erase(std::unique(moments.begin(), moments.end()), moments.end());
    bool blamed[kTracks] = {};
    size_t next[kTracks] = {};  // each track's first tempo change still to come
    TempoChange now[kTracks];   // each track's tempo then, and the t that set it
    for (TempoChange& c : now) c = TempoChange{Time{}, 120, false};
    for (const Time& at : moments) {
        std::vector<int> playing;
        for (int t = 0; t < kTracks; ++t) {
            const std::vector<TempoChange>& tempos = p[t].tempos;  // in the order played, so in time
            for (; next[t] < tempos.size() && !(at < tempos[next[t]].at); ++next[t]) now[t] = tempos[next[t]];
            if (at < p[t].end) playing.push_back(t);
        }
        const auto groups = agreeing(playing, [&](int t) { return now[t].bpm; });
        for (size_t g = 1; g < groups.size(); ++g)
            for (int t : groups[g]) {
                if (blamed[t]) continue;
                blamed[t] = true;
                const bool byDefault = now[t].line == 0;
                const int line = byDefault ? p[t].firstLine : now[t].line;
                const int col = byDefault ? p[t].firstCol : now[t].col;
                char when[32];
                std::snprintf(when, sizeof when, "%.3f s", asDouble(at) / ZEK_RATE);
                error(cx, line, col,
                      trackName(t) + " plays at tempo " + std::to_string(now[t].bpm) +
                          (byDefault ? " (the default)" : "") + " while " + tracksNamed(groups[0]) + " play" +
                          (groups[0].size() > 1 ? "" : "s") + " at " + std::to_string(now[groups[0][0]].bpm) +
                          ", from " + when + ": tempo is each track's own, give them all the same one");
            }
    }
}

void checkLoop(Ctx& cx, const Played (&p)[kTracks], int& ref)
{
    ref = -1;
    int firstLoop = -1;
    std::vector<int> looping;
    for (int t = 0; t < kTracks; ++t) {
        if (p[t].hasLoopPoint && firstLoop < 0) firstLoop = t;
        if (p[t].loops) looping.push_back(t);
    }
    if (firstLoop >= 0 && looping.empty()) {
        error(cx, p[firstLoop].loopLine, p[firstLoop].loopCol, "nothing after L to loop");
        return;
    }
    if (looping.empty()) return;
    // The tracks that differ from the most: first where they reach L, then how long their loop is.
    const auto reach = agreeing(looping, [&](int t) { return p[t].loopAt; });
    const std::vector<int>& most = reach[0];
    ref = most[0];
    for (size_t g = 1; g < reach.size(); ++g)
        for (int t : reach[g]) {
            const Played& q = p[t];
            error(cx, q.loopLine, q.loopCol,
                  trackName(t) + " reaches L " + span(q.loopAt, p[ref].loopAt, q.loopTempo) +
                      (asDouble(q.loopAt) > asDouble(p[ref].loopAt) ? " later" : " earlier") + " than " +
                      tracksNamed(most) + lastCheck(cx, q.checkBeforeLoop));
        }
    const auto lengths = agreeing(most, [&](int t) { return p[t].loopLength; });
    ref = lengths[0][0];
    for (size_t g = 1; g < lengths.size(); ++g)
        for (int t : lengths[g]) {
            const Played& q = p[t];
            error(cx, q.lastLine, q.lastCol,
                  trackName(t) + "'s loop is " + span(q.loopLength, p[ref].loopLength, q.endTempo) +
                      (asDouble(q.loopLength) > asDouble(p[ref].loopLength) ? " longer" : " shorter") + " than " +
                      (lengths[0].size() > 1 ? "that of " + tracksNamed(lengths[0]) : trackName(ref) + "'s") +
                      lastCheck(cx, q.lastCheck));
        }
    const uint64_t loopSample = rounded(p[ref].loopAt);
    for (int t = 0; t < kTracks; ++t) {
        const Played& q = p[t];
        if (q.loops) continue;
        for (const Event& e : q.events)
            // A default setting has no line, its key on follows; the merge cuts a release short.
            if (e.sample > loopSample && e.from.line && !e.tail) {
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

// A track that does not loop is done by the loop point: what its last note's
// envelope would play on past it goes, the key-off comes there.
void cutAtLoop(std::vector<Event>& events, uint64_t loopSample, const Time& loopAt)
{
    bool cutOff = false;
    const Event* model = nullptr;
    std::vector<Event> kept;
    for (const Event& e : events) {
        if (e.tail && e.sample > loopSample) {
            cutOff = cutOff || e.note.type == NOTE_KEYOFF;
            model = &e;
            continue;
        }
        kept.push_back(e);
    }
    if (cutOff)
        kept.push_back({loopSample, false, _NOTE{NOTE_KEYOFF, model->note.op1, 0, 0, 0}, model->from, loopAt, false});
    events.swap(kept);
}

}  // namespace

void checkSilence(Ctx& cx, const Played (&p)[kTracks], int ref)
{
    // Nearly every score has no M0: nothing to sort then.
    const auto silences = [](const Event& e) { return e.note.type == NOTE_MVOL && e.note.val == 0; };
    bool any = false;
    for (const Played& q : p) any = any || std::any_of(q.events.begin(), q.events.end(), silences);
    if (!any) return;
    std::vector<Event> all;
    for (const Played& q : p) all.insert(all.end(), q.events.begin(), q.events.end());
    std::stable_sort(all.begin(), all.end(), [](const Event& a, const Event& b) { return a.sample < b.sample; });
    const uint64_t end = endSample(p, all);
    for (const Event& e : all) {
        if (!silences(e) || (ref < 0 && e.sample >= end)) continue;
        char until[48];
        std::snprintf(until, sizeof until, "goes on to %.3f s", double(end) / ZEK_RATE);
        error(cx, e.from.line, e.from.col,
              std::string("M0 would stop the score for good: the engine does not step a score while its master "
                          "volume is 0, and this one ") +
                  (ref >= 0 ? "loops" : until) + "; a silence is rests or v0, and M0 only where the score ends");
    }
}

Score merge(const Ctx& cx, const Played (&p)[kTracks], int ref)
{
    std::vector<Event> events;
    for (const Played& q : p) {
        const size_t from = events.size();
        events.insert(events.end(), q.events.begin(), q.events.end());
        if (ref >= 0 && !q.loops) {
            std::vector<Event> own(events.begin() + long(from), events.end());
            cutAtLoop(own, rounded(p[ref].loopAt), p[ref].loopAt);
            events.resize(from);
            events.insert(events.end(), own.begin(), own.end());
        }
    }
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
    if (cx.tonesLine) {  // the tone sets, for the host: the engine passes over it
        const uint32_t sets = uint32_t(cx.tones[0]) | uint32_t(cx.tones[1]) << 8 | uint32_t(cx.tones[2]) << 16 |
                              uint32_t(cx.tones[3]) << 24;
        put(_NOTE{NOTE_NOP, ZEK_TONES_MARK, 0, 0, sets}, {-1, cx.tonesLine, cx.tonesCol});
    }
    for (const _NOTE& n : cx.beats) put(n, {-1, cx.beatsLine, cx.beatsCol});  // the engine passes over them too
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
