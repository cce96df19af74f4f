// SPDX-License-Identifier: Zlib
// Pass 3: a track played, repeats unrolled, into the engine's records at exact
// times. A channel setting (envelope, pitch-down) is sent before the next
// note, and only when it differs from what the channel holds. The volume is
// sent the same way, and within a note wherever it changes: through its
// envelope's levels, a ramp or a v between the note and its tie.
#include "mml_internal.h"

#include <algorithm>

namespace zek::mml::internal {

namespace {

constexpr uint64_t kSeparation = ZEK_RATE / 100;  // samples between repeated notes that would run together

struct Setting {
    uint32_t value;  // in engine units
    int line, col;   // the command that set it; line 0: the default
};

// Samples of a length at a tempo: a whole note is kWholeAt1 / tempo, each dot
// adds half of what the one before added.
Time duration(int divisor, int dots, int tempo, bool& ok)
{
    const uint64_t parts = (uint64_t(2) << dots) - 1;  // 1, 3, 7, ... halves, quarters, ...
    return normal(0, kWholeAt1 * parts, uint64_t(tempo) * uint64_t(divisor) << dots, ok);
}

// The same length in whole notes.
Time wholes(int divisor, int dots, bool& ok)
{
    const uint64_t parts = (uint64_t(2) << dots) - 1;
    return normal(0, parts, uint64_t(divisor) << dots, ok);
}

uint32_t msToSamples(int32_t ms) { return uint32_t((int64_t(ms) * ZEK_RATE * 2 + 1000) / 2000); }

// P<n>: n semitones a second, one every pdown + 1 samples.
uint32_t pitchToPdown(int32_t n) { return n ? uint32_t((2 * ZEK_RATE + n) / (2 * n)) - 1 : 0; }

// A track's volume from some moment on: a value, or a ramp from `from` to
// `to`, one unit at a time at even steps over `length` samples from `at`.
struct Volume {
    int value = kDefaultVolume;
    int line = 0, col = 0;  // the v that set it
    bool ramp = false;
    int from = 0, to = 0;
    Time at, length;

    int units() const { return to > from ? to - from : from - to; }
    // When step i (1 to units()) of the ramp comes.
    Time stepAt(int i, bool& ok) const { return add(at, scale(length, uint64_t(i), uint64_t(units()), ok), ok); }
    // The value at `when` (not before at), with a step that comes right then
    // or without it.
    int valueAt(const Time& when, bool withStepThen, bool& ok) const
    {
        if (!ramp) return value;
        int lo = 0, hi = units();  // steps done: at least lo, at most hi
        while (lo < hi) {
            const int mid = (lo + hi + 1) / 2;
            const Time t = stepAt(mid, ok);
            if (t < when || (withStepThen && t == when))
                lo = mid;
            else
                hi = mid - 1;
        }
        return from + (to > from ? lo : -lo);
    }
};

// What a note that sounds needs to know.
struct Sound {
    int key, tone;
    Setting attack, release, pdown;
    int envelope;                                  // index + 1; 0: none
    int arpeggio = 0;                              // index + 1; 0: none
    int slideFrom = -1;                            // the key it slides from; -1: none
    Time slide;                                    // how long the slide takes
    int fixedVolume;                               // a drum's; -1: the track's
    char drum = 0;                                 // the drum's letter; 0: a note
    Time length;                                   // the note, its ties included
    Time gate;                                     // from the start to the key-off (before a release part)
    std::vector<std::pair<Time, Volume>> changes;  // v between the note and its ties: from then on
    int line, col;
};

// The last note a track sounded, until the next one starts.
struct Last {
    bool on = false;
    size_t first = 0;  // its records: from here in Played::events, up to the next note's
    uint64_t start = 0;
    int key = 0, tone = 0;
    uint32_t volume = 0;  // the channel's volume at its start
};

struct Player {
    Player(Ctx& context, int track) : cx(context), t(track), cmds(context.tracks[track].cmds) {}

    Ctx& cx;
    int t;
    const std::vector<Cmd>& cmds;
    Played out;

    int tempo = 120, octave = 4, tone = 1, gate = 8, transpose = 0, envelope = 0, arpeggio = 0;
    Cmd len{Op::kLength, 0, 0, 0, 0, 4, 0, 0};
    Volume volume;
    Setting want[3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};  // attack, release, pdown
    bool known = false;                                   // the channel holds what was sent
    uint32_t sent[4] = {};                                // volume, attack, release, pdown

    // Macros being played: their transposition and length scale, all together.
    struct Nest {
        size_t at;
        int shift;
        uint64_t num, den;
    };
    std::vector<Nest> nests;
    int shift = 0;
    uint64_t lenNum = 1, lenDen = 1;

    std::vector<std::pair<size_t, int32_t>> repeats;  // each open [: its index, passes left

    Time now{};        // from the start
    Time sinceLoop{};  // from L, once past it
    uint64_t loopSample = 0;
    bool inBody = false;
    bool ok = true;  // timing still exact
    bool stop = false;

    // The music's bars: where the track is in whole notes, and where the bars count from.
    Time pos{}, barOrigin{};
    int meterNum = 4, meterDen = 4;
    uint64_t barsBefore = 0;

    Last last;
    int lastKey = -1;           // the key of the note before, -1 after a rest or drum
    size_t sliding = SIZE_MAX;  // the _ waiting for its note

    // Where a command is played from: the repeat pass and the macro, if any.
    std::string context()
    {
        std::string s;
        if (!repeats.empty()) {
            const Cmd& open = cmds[repeats.back().first];
            const int32_t count = cmds[size_t(open.a)].a;
            s += " (pass " + std::to_string(count - repeats.back().second + 1) + " of " + std::to_string(count) +
                 " of the repeat at " + place(cx, open.line, open.col) + ")";
        }
        if (!nests.empty()) {
            const Cmd& use = cmds[nests.back().at];
            s += " (in $" + cx.macros[size_t(use.a)].name + " at " + place(cx, use.line, use.col) + ")";
        }
        return s;
    }

    // An error the music reaches here: once for each place in the text, the
    // later times counted; it stands in playing order at the track's own
    // command that leads here (the outermost macro's use).
    void fail(size_t at, const std::string& message, ErrorKind kind = ErrorKind::kText)
    {
        const Cmd& reach = nests.empty() ? cmds[at] : cmds[nests.front().at];
        errorReached(cx, cmds[at].line, cmds[at].col, message, reach.line, reach.col, kind);
    }

    // The sample of a moment `offset` after now.
    uint64_t sampleAt(const Time& offset)
    {
        return inBody ? loopSample + rounded(add(sinceLoop, offset, ok)) : rounded(add(now, offset, ok));
    }

    void emit(const Time& offset, uint8_t type, uint32_t val, uint8_t op2, uint8_t op3, int line, int col,
              bool tail = false)
    {
        ++cx.events;
        out.events.push_back({sampleAt(offset),
                              inBody,
                              _NOTE{type, uint8_t(t), op2, op3, val},
                              {t, line, col, 0},
                              add(now, offset, ok),
                              tail});
    }

    // Counts a step of an envelope or a ramp; false once there are too many.
    bool countStep(size_t at)
    {
        if (++cx.steps <= kMaxSteps) return true;
        fail(at, "envelopes and ramps step more than " + std::to_string(kMaxSteps) + " times", ErrorKind::kLimit);
        stop = true;
        return false;
    }

    void advance(const Time& d, const Time& w)
    {
        now = add(now, d, ok);
        if (inBody) sinceLoop = add(sinceLoop, d, ok);
        pos = add(pos, w, ok);
    }

    // The channel settings a note needs, sent only where they differ.
    void sendSettings(const Sound& s, int vol, int line, int col)
    {
        static const uint8_t kTypes[4] = {NOTE_VOL, NOTE_ENV1, NOTE_ENV2, NOTE_PDOWN};
        const Setting settings[4] = {{uint32_t(vol), line, col}, s.attack, s.release, s.pdown};
        for (int k = 0; k < 4; ++k) {
            if (known && sent[k] == settings[k].value) continue;
            sent[k] = settings[k].value;
            emit(Time{}, kTypes[k], settings[k].value, 0, 0, settings[k].line, settings[k].col);
        }
        known = true;
    }

    // The length of the command at `at`: its own divisor or the default, in
    // samples and in whole notes, with the macros' scale.
    Time lengthOf(size_t at, Time& w)
    {
        const Cmd& c = cmds[at];
        const int dots = c.a ? c.dots : len.dots + c.dots;
        if (dots > kMaxDots) fail(at, "more than " + std::to_string(kMaxDots) + " dots with the default length");
        const int divisor = c.a ? c.a : len.a;
        const int d = std::min(dots, kMaxDots);
        w = scale(wholes(divisor, d, ok), lenNum, lenDen, ok);
        return scale(duration(divisor, d, tempo, ok), lenNum, lenDen, ok);
    }

    // The records of the last note after `sample` (now) go: a note that
    // starts there takes over the channel, or the loop's seam stops it.
    void cut(uint64_t sample)
    {
        if (!last.on) return;
        bool cutOff = false;
        uint32_t held = last.volume;
        size_t kept = last.first;
        for (size_t i = last.first; i < out.events.size(); ++i) {
            const Event& e = out.events[i];
            if (e.sample > sample && e.note.op1 == uint8_t(t) && e.from.track == t &&
                (e.note.type == NOTE_VOL || e.note.type == NOTE_KEYOFF || e.note.type == NOTE_KEYON)) {
                cutOff = cutOff || e.note.type == NOTE_KEYOFF;
                continue;
            }
            if (e.note.type == NOTE_VOL) held = e.note.val;
            out.events[kept++] = e;
        }
        out.events.resize(kept);
        sent[0] = held;
        // A key-off there all the same: the merge drops it before a key-on
        // of the same sample, and every key-on keeps one after it.
        if (cutOff) {
            const Event& model = out.events[last.first];
            out.events.push_back({sample, model.body, _NOTE{NOTE_KEYOFF, uint8_t(t), 0, 0, 0}, model.from, now, false});
        }
    }

    // Repeated notes with no attack would run into one: the key-off of the
    // one before comes a little early.
    void separate(uint64_t start, const Sound& s)
    {
        if (!last.on || s.attack.value != 0 || last.key != s.key || last.tone != s.tone) return;
        for (size_t i = out.events.size(); i-- > last.first;) {
            Event& e = out.events[i];
            if (e.note.type != NOTE_KEYOFF || e.sample != start) continue;
            e.sample -= std::min(kSeparation, (start - last.start) / 2);  // at stays: the music's time
            return;
        }
    }

    // The envelope's level (percent) at `when` after the note's start; looped
    // says whether it comes from the [ ] part.
    int levelAt(const Envelope& env, const Time& when, const Time& gateAt, bool& looped)
    {
        looped = false;
        if (when < gateAt) {
            uint64_t k = uint64_t(asDouble(when) / asDouble(env.step));
            while (k > 0 && when < scale(env.step, k, 1, ok)) --k;
            while (!(when < scale(env.step, k + 1, 1, ok))) ++k;
            looped = env.loop >= 0 && k >= uint64_t(env.loop);
            if (k < env.held.size()) return env.held[size_t(k)];
            if (env.loop < 0) return env.held.back();
            const uint64_t loop = env.held.size() - size_t(env.loop);
            return env.held[size_t(env.loop) + size_t((k - size_t(env.loop)) % loop)];
        }
        if (env.release.empty()) return env.held.back();
        const Time into = sub(when, gateAt, ok);
        uint64_t j = uint64_t(asDouble(into) / asDouble(env.step));
        while (j > 0 && into < scale(env.step, j, 1, ok)) --j;
        while (!(into < scale(env.step, j + 1, 1, ok))) ++j;
        return env.release[size_t(std::min<uint64_t>(j, env.release.size() - 1))];
    }

    // The volume the channel plays at `when` after the note's start: the
    // track's, held from the note's end on, at the envelope's level, with
    // #volume's gain.
    int volumeAt(const Sound& s, const Time& when, const Time& gateAt)
    {
        int v = s.fixedVolume;
        if (v < 0) {
            const bool held = !(when < s.length);
            const Time at = held ? s.length : when;
            // The last change before at (or at it, while the note sounds).
            const auto byTime = [](const std::pair<Time, Volume>& c, const Time& x) { return c.first < x; };
            const auto byTimeAfter = [](const Time& x, const std::pair<Time, Volume>& c) { return x < c.first; };
            const auto next = held ? std::lower_bound(s.changes.begin(), s.changes.end(), at, byTime)
                                   : std::upper_bound(s.changes.begin(), s.changes.end(), at, byTimeAfter);
            const Volume* from = next == s.changes.begin() ? &volume : &(next - 1)->second;
            v = from->valueAt(add(now, at, ok), !held, ok);
        }
        if (!s.envelope) return gainedLevel(v, 100, 1, cx.gain);
        const Envelope& env = cx.envelopes[size_t(s.envelope - 1)];
        bool looped;
        const int level = levelAt(env, when, gateAt, looped);
        // A sustain whose levels lie within one volume step of each other
        // holds their mean, rounded, rather than flicker between two steps.
        const int n = int(env.held.size()) - env.loop;
        if (looped && v * cx.gain * (env.loopMax - env.loopMin) < 100 * kUnitGain)
            return gainedLevel(v, env.loopSum, n, cx.gain);
        return gainedLevel(v, level, 1, cx.gain);
    }

    // A note's records: its settings and key-on now, its volume wherever it
    // changes while it sounds, its key-off.
    void play(size_t at, const Sound& s)
    {
        const uint64_t start = sampleAt(Time{});
        cut(start);
        separate(start, s);
        const Envelope* env = s.envelope ? &cx.envelopes[size_t(s.envelope - 1)] : nullptr;
        Time off = s.gate;
        if (env && !env->release.empty()) off = add(off, scale(env->step, env->release.size(), 1, ok), ok);

        // The moments at which the volume may change, after the start.
        std::vector<Time> moments;
        auto within = [&](const Time& when) { return !isZero(when) && when < off; };
        if (env) {
            for (uint64_t k = 1;; ++k) {
                const Time when = scale(env->step, k, 1, ok);
                if (!ok || !(when < s.gate) || !countStep(at)) break;
                moments.push_back(when);
            }
            for (size_t j = 0; j < env->release.size(); ++j) {
                const Time when = add(s.gate, scale(env->step, j, 1, ok), ok);
                if (!ok || !countStep(at)) break;
                if (within(when)) moments.push_back(when);
            }
        }
        if (s.fixedVolume < 0) {
            const Time end = s.length < off ? s.length : off;
            auto rampSteps = [&](const Volume& v, const Time& from, const Time& to) {
                if (!v.ramp) return;
                for (int i = 1; i <= v.units() && !stop; ++i) {
                    const Time when = v.stepAt(i, ok);  // from the track's start
                    if (!ok || !countStep(at)) return;
                    if (!(add(now, from, ok) < when)) continue;
                    if (!(when < add(now, to, ok))) return;
                    moments.push_back(sub(when, now, ok));
                }
            };
            Time from{};
            const Volume* v = &volume;
            for (const auto& change : s.changes) {
                if (!(change.first < end)) break;
                rampSteps(*v, from, change.first);
                moments.push_back(change.first);
                from = change.first;
                v = &change.second;
            }
            rampSteps(*v, from, end);
        }
        std::sort(moments.begin(), moments.end());

        sendSettings(s, volumeAt(s, Time{}, s.gate), s.fixedVolume < 0 ? volume.line : s.line,
                     s.fixedVolume < 0 ? volume.col : s.col);
        last = Last{true, out.events.size(), start, s.key, s.tone, sent[0]};
        emit(Time{}, NOTE_KEYON, 0, uint8_t(s.tone - 1), uint8_t(s.slideFrom >= 0 ? s.slideFrom : s.key), s.line,
             s.col);
        out.events.back().drum = s.drum;
        for (size_t i = 0; i < moments.size() && !stop; ++i) {
            if (!within(moments[i])) continue;
            // Of the moments on one sample, the last one's volume.
            const uint64_t sample = sampleAt(moments[i]);
            if (i + 1 < moments.size() && within(moments[i + 1]) && sampleAt(moments[i + 1]) == sample) continue;
            const uint32_t v = uint32_t(volumeAt(s, moments[i], s.gate));
            if (v == sent[0]) continue;
            sent[0] = v;
            emit(moments[i], NOTE_VOL, v, 0, 0, s.line, s.col, !(moments[i] < s.gate));
        }
        if (s.slideFrom >= 0) glide(at, s, off);
        if (s.arpeggio) arpeggiate(at, s, off);
        emit(off, NOTE_KEYOFF, 0, 0, 0, s.line, s.col, s.gate < off);
    }

    // A slide: from the key before to the note's own a semitone at a time,
    // evenly over its length, each a key-on, none after the key-off.
    void glide(size_t at, const Sound& s, const Time& off)
    {
        const int n = std::abs(s.key - s.slideFrom);
        for (int i = 1; i <= n && !stop; ++i) {
            const Time when = scale(s.slide, uint64_t(i), uint64_t(n), ok);
            if (!ok || !(when < off) || !countStep(at)) return;
            const int key = s.slideFrom + (s.key > s.slideFrom ? i : -i);
            emit(when, NOTE_KEYON, 0, uint8_t(s.tone - 1), uint8_t(key), s.line, s.col, !(when < s.gate));
        }
    }

    // The keys of a note's arpeggio, each a key-on at its step until the
    // key-off (a note that slides: from the end of its slide); a step that
    // keeps the key adds nothing.
    void arpeggiate(size_t at, const Sound& s, const Time& off)
    {
        const Arpeggio& a = cx.arpeggios[size_t(s.arpeggio - 1)];
        for (const int8_t k : a.keys)
            if (s.key + k < 0 || s.key + k >= ZEK_KEYS) {
                fail(at, "arpeggio &" + a.name + " takes " + keyName(s.key) + " to " + keyName(s.key + k) +
                             ", out of range (o1 c to o8 c)" + context());
                return;
            }
        int key = s.key;
        for (uint64_t k = 1; !stop; ++k) {
            const Time when = scale(a.step, k, 1, ok);
            if (!ok || !(when < off) || !countStep(at)) return;
            if (s.slideFrom >= 0 && when < s.slide) continue;
            const int next = s.key + a.keys[size_t(k % a.keys.size())];
            if (next == key) continue;
            key = next;
            emit(when, NOTE_KEYON, 0, uint8_t(s.tone - 1), uint8_t(key), s.line, s.col, !(when < s.gate));
        }
    }

    // A note, rest or drum at `at` with the ties after it, and the volumes
    // between them; returns the last command's index.
    size_t sound(size_t at)
    {
        const Cmd& c = cmds[at];
        Time w;
        Time d = lengthOf(at, w);
        Sound s{};
        s.line = c.line;
        s.col = c.col;
        Volume v = volume;
        // The ties: up to the last ^ of the run of ties, volumes and bar
        // checks after the note.
        size_t lastCmd = at;
        for (size_t k = at + 1; k < cmds.size(); ++k) {
            const Op op = cmds[k].op;
            if (op == Op::kTie)
                lastCmd = k;
            else if (op != Op::kVolume && op != Op::kRamp && op != Op::kBar)
                break;
        }
        for (size_t k = at + 1; k <= lastCmd; ++k) {
            const Op op = cmds[k].op;
            if (op == Op::kVolume || op == Op::kRamp) {
                setVolume(v, cmds[k], add(now, d, ok));
                s.changes.push_back({d, v});
            } else if (op == Op::kBar) {
                barCheck(k, false, add(pos, w, ok));  // the part tied on counts in the bar after it
            } else {
                Time wt;
                d = add(d, lengthOf(k, wt), ok);
                w = add(w, wt, ok);
            }
        }
        s.length = d;
        if (c.op == Op::kNote) {
            const int written = 12 * (octave - 1) + c.semi;
            const int key = written + transpose + shift;
            if (key < 0 || key >= ZEK_KEYS) {
                const std::string by = transpose + shift ? " (" + keyName(written) + " transposed " +
                                                               (transpose + shift > 0 ? "+" : "") +
                                                               std::to_string(transpose + shift) + ")"
                                                         : "";
                fail(at, keyName(key) + by + " is out of range (o1 c to o8 c)" + context());
            } else {
                s.key = key;
                s.tone = tone;
                s.attack = want[0];
                s.release = want[1];
                s.pdown = want[2];
                s.envelope = envelope;
                s.arpeggio = arpeggio;
                if (sliding != SIZE_MAX) {
                    Time w2;
                    s.slideFrom = lastKey;
                    s.slide = lengthOf(sliding, w2);
                }
                s.fixedVolume = -1;
                s.drum = 0;
                s.gate = scale(d, uint64_t(gate), 8, ok);
                play(at, s);
            }
            lastKey = key >= 0 && key < ZEK_KEYS ? key : -1;
        } else if (c.op == Op::kHit) {
            const Drum& drum = cx.drums[size_t(c.c)];
            s.key = drum.key;
            s.tone = drum.tone;
            s.attack = {drum.attack, c.line, c.col};
            s.release = {drum.release, c.line, c.col};
            s.pdown = {drum.pdown, c.line, c.col};
            s.envelope = drum.envelope;
            s.fixedVolume = drum.volume;
            s.drum = drum.letter;
            s.changes.clear();
            s.gate = scale(d, uint64_t(gate), 8, ok);
            if (drum.divisor) {
                const Time own = scale(duration(drum.divisor, drum.dots, tempo, ok), lenNum, lenDen, ok);
                s.gate = own < d ? own : d;
            }
            play(at, s);
        }
        if (c.op != Op::kNote) {
            if (sliding != SIZE_MAX)
                fail(sliding, std::string("_ slides into a note, and ") + (c.op == Op::kRest ? "a rest" : "a drum") +
                                  " follows it");
            lastKey = -1;
        }
        sliding = SIZE_MAX;
        volume = v;
        advance(d, w);
        return lastCmd;
    }

    // A v or a ramp at `when` (from the track's start).
    void setVolume(Volume& v, const Cmd& c, const Time& when)
    {
        const int current = v.valueAt(when, true, ok);
        v.line = c.line;
        v.col = c.col;
        if (c.op == Op::kVolume) {
            v.ramp = false;
            v.value = c.a;
            return;
        }
        const int dots = std::min<int>(c.dots, kMaxDots);
        const Time length = scale(duration(c.c, dots, tempo, ok), lenNum, lenDen, ok);
        v.ramp = current != c.a;
        v.value = c.a;
        v.from = current;
        v.to = c.a;
        v.at = when;
        v.length = length;
    }

    void loopPoint(const Cmd& c)
    {
        out.hasLoopPoint = true;
        out.loopLine = c.line;
        out.loopCol = c.col;
        out.loopAt = now;
        out.loopTempo = tempo;
        out.checkBeforeLoop = out.lastCheck;
        loopSample = rounded(now);
        cut(loopSample);  // nothing of the intro sounds on into the loop
        inBody = true;
        known = false;  // each pass through the loop sends the settings afresh
    }

    // A bar check at `at`: the track must stand at a bar line. A #meter is
    // one too, then the bars count anew from there.
    void barCheck(size_t at, bool meter, const Time& where)
    {
        const Time bars = scale(sub(where, barOrigin, ok), uint64_t(meterDen), uint64_t(meterNum), ok);
        uint64_t bar = bars.whole;  // whole bars since the origin
        if (bars.num != 0) {
            const bool past = bars.num * 2 < bars.den;  // nearer the bar line before
            const Time part = normal(0, past ? bars.num : bars.den - bars.num, bars.den, ok);
            const Time off = scale(part, uint64_t(meterNum), uint64_t(meterDen), ok);
            if (!past) ++bar;
            const std::string meterText = std::to_string(meterNum) + "/" + std::to_string(meterDen);
            fail(at, std::string(meter ? "#meter" : "bar check") + ": " + trackName(t) + " is " + noteLength(off) +
                         (past ? " past" : " short of") + " the start of bar " + std::to_string(barsBefore + bar + 1) +
                         " (" + meterText + ")" + context());
        } else if (!meter) {
            out.lastCheck = Check{cmds[at].line, cmds[at].col};
        }
        // Counting goes on from here, as if the bar line were where it stands.
        barsBefore += bar;
        barOrigin = where;
    }

    void meter(size_t at)
    {
        barCheck(at, true, pos);
        meterNum = cmds[at].a;
        meterDen = cmds[at].b;
        out.meters.push_back({now, meterNum, meterDen, inBody});
    }

    // Returns false when the piece is to stop here.
    bool step(size_t& ip)
    {
        const Cmd& c = cmds[ip];
        switch (c.op) {
        case Op::kNone:
        case Op::kTie: break;
        case Op::kNote:
        case Op::kRest:
        case Op::kHit: ip = sound(ip); break;
        case Op::kTempo:
            tempo = c.a;
            out.tempos.push_back({now, tempo, inBody, c.line, c.col});
            break;
        case Op::kLength: len = c; break;
        case Op::kOctave: octave = c.a; break;
        case Op::kUp:
        case Op::kDown: {
            const int o = octave + (c.op == Op::kUp ? 1 : -1);
            if (o < 1 || o > 8)
                fail(ip, "octave " + std::to_string(o) + " is out of range (1 to 8)" + context());
            else
                octave = o;
            break;
        }
        case Op::kVolume:
        case Op::kRamp: setVolume(volume, c, now); break;
        case Op::kTone: tone = c.a; break;
        case Op::kGate: gate = c.a; break;
        case Op::kEnv:
            want[0] = {msToSamples(c.a), c.line, c.col};
            want[1] = {msToSamples(c.b), c.line, c.col};
            break;
        case Op::kEnvelope: envelope = c.a; break;
        case Op::kArpeggio: arpeggio = c.a; break;
        case Op::kSlide:
            if (lastKey < 0)
                fail(ip, "_ slides from the note before it, and there is none" + context());
            else
                sliding = ip;
            break;
        case Op::kPitch: want[2] = {pitchToPdown(c.a), c.line, c.col}; break;
        case Op::kMaster: emit(Time{}, NOTE_MVOL, uint32_t(c.a), 0, 0, c.line, c.col); break;
        case Op::kTranspose: transpose = c.a; break;
        case Op::kLoop: loopPoint(c); break;
        case Op::kOpen: repeats.push_back({ip, cmds[size_t(c.a)].a}); break;
        case Op::kClose:
            if (--repeats.back().second > 0) {
                ip = repeats.back().first;
            } else {
                repeats.pop_back();
            }
            break;
        case Op::kBreak:
            if (!repeats.empty() && repeats.back().second == 1) {  // the last pass: on after the ]
                ip = size_t(cmds[repeats.back().first].a);
                repeats.pop_back();
            }
            break;
        case Op::kBar: barCheck(ip, false, pos); break;
        case Op::kMeter: meter(ip); break;
        case Op::kUse: break;
        case Op::kMacroIn: {
            nests.push_back({ip, shift, lenNum, lenDen});
            shift += c.b;
            lenNum *= uint64_t(scaleNum(c.c));
            lenDen *= uint64_t(scaleDen(c.c));
            const uint64_t g = gcd(lenNum, lenDen);
            lenNum /= g;
            lenDen /= g;
            if (lenNum > (uint64_t(1) << 24) || lenDen > (uint64_t(1) << 24)) {
                fail(ip, "macros within macros scale lengths beyond 1/16777216 to 16777216" + context());
                return false;
            }
            break;
        }
        case Op::kMacroOut:
            shift = nests.back().shift;
            lenNum = nests.back().num;
            lenDen = nests.back().den;
            nests.pop_back();
            break;
        }
        if (!ok) {
            fail(ip, "timing too intricate to keep exact (too many different tempos or lengths)",
                 ErrorKind::kTimingTooIntricate);
            return false;
        }
        if (now.whole > kMaxSamples || (now.whole == kMaxSamples && now.num)) {
            fail(ip, "the piece is longer than 24 hours", ErrorKind::kLimit);
            return false;
        }
        if (cx.events > 2 * kMaxRecords) {
            fail(ip, "the score needs more than the " + std::to_string(kMaxRecords) + " records a score file holds",
                 ErrorKind::kLimit);
            return false;
        }
        return !stop;
    }

    // A loop whose end and start are the same note again runs them together
    // like repeated notes: its last key-off comes a little early.
    void separateAtSeam()
    {
        const Event* first = nullptr;
        for (const Event& e : out.events)
            if (e.body && e.note.type == NOTE_KEYON) {
                first = &e;
                break;
            }
        if (!first || first->sample != loopSample) return;
        const uint64_t end = loopSample + rounded(out.loopLength);
        uint32_t attack = 0;
        for (const Event& e : out.events)
            if (e.body && e.sample == loopSample && e.note.type == NOTE_ENV1) attack = e.note.val;
        if (attack != 0 || !last.on || last.key != first->note.op3 || last.tone != first->note.op2 + 1) return;
        for (size_t i = out.events.size(); i-- > last.first;) {
            Event& e = out.events[i];
            if (e.note.type == NOTE_KEYOFF && e.sample == end && e.body) {
                e.sample -= std::min(kSeparation, (end - last.start) / 2);
                return;
            }
        }
    }

    void play()
    {
        for (size_t ip = 0; ip < cmds.size(); ++ip) {
            if (++cx.played > kMaxCommands) {
                fail(repeats.empty() ? ip : repeats.front().first,
                     "the piece plays more than " + std::to_string(kMaxCommands) + " commands", ErrorKind::kLimit);
                return;
            }
            if (!step(ip)) return;
        }
        if (sliding != SIZE_MAX) fail(sliding, "_ slides into a note, and none follows it");
        if (!cmds.empty()) {
            out.firstLine = cmds.front().line;
            out.firstCol = cmds.front().col;
            out.lastLine = cmds.back().line;
            out.lastCol = cmds.back().col;
        }
        out.end = now;
        out.endTempo = tempo;
        out.loopLength = sinceLoop;
        out.loops = inBody && !isZero(sinceLoop);
        if (out.loops) {
            cut(loopSample + rounded(sinceLoop));  // nor of the loop's end into its start
            separateAtSeam();
        }
        if (!out.loops)  // nothing after L: the track plays once, like one without L
            for (Event& e : out.events) e.body = false;
    }
};

}  // namespace

Played playTrack(Ctx& cx, int t)
{
    Player player(cx, t);
    player.play();
    return std::move(player.out);
}

}  // namespace zek::mml::internal
