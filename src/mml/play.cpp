// SPDX-License-Identifier: Zlib
// Pass 3: a track played, repeats unrolled, into the engine's records at exact
// times. A channel setting (volume, envelope, pitch-down) is sent before the
// next note, and only when it differs from what the channel holds.
#include "internal.h"

#include <algorithm>

namespace zek::mml::internal {

namespace {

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

uint32_t msToSamples(int32_t ms) { return uint32_t((int64_t(ms) * ZEK_RATE * 2 + 1000) / 2000); }

// P<n>: n semitones a second, one every pdown + 1 samples.
uint32_t pitchToPdown(int32_t n) { return n ? uint32_t((2 * ZEK_RATE + n) / (2 * n)) - 1 : 0; }

struct Player {
    Ctx& cx;
    int t;
    const std::vector<Cmd>& cmds;
    Played out;
    std::vector<char> reported;  // per command: an error was reported there already

    int tempo = 120, octave = 4, tone = 1, gate = 8;
    Cmd len{Op::kLength, 0, 0, 0, 0, 4, 0};
    Setting want[4] = {{8, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};  // vol, attack, release, pdown
    bool known = false;                                              // the channel holds what was sent
    uint32_t sent[4] = {};

    Time now{};        // from the start
    Time sinceLoop{};  // from L, once past it
    uint64_t loopSample = 0;
    bool inBody = false;
    bool ok = true;  // timing still exact

    void fail(size_t at, const std::string& message)
    {
        if (reported[at]) return;
        reported[at] = 1;
        error(cx, cmds[at].line, cmds[at].col, message);
    }

    // The sample of a moment `offset` after now.
    uint64_t sampleAt(const Time& offset)
    {
        return inBody ? loopSample + rounded(add(sinceLoop, offset, ok)) : rounded(add(now, offset, ok));
    }

    void emit(const Time& offset, uint8_t type, uint32_t val, uint8_t op2, uint8_t op3, int line, int col)
    {
        out.events.push_back(
            {sampleAt(offset), inBody, _NOTE{type, uint8_t(t), op2, op3, val}, {t, line, col}, add(now, offset, ok)});
    }

    void advance(const Time& d)
    {
        now = add(now, d, ok);
        if (inBody) sinceLoop = add(sinceLoop, d, ok);
    }

    // The channel settings a note needs, sent only where they differ.
    void sendSettings()
    {
        static const uint8_t kTypes[4] = {NOTE_VOL, NOTE_ENV1, NOTE_ENV2, NOTE_PDOWN};
        for (int k = 0; k < 4; ++k) {
            if (known && sent[k] == want[k].value) continue;
            sent[k] = want[k].value;
            emit(Time{}, kTypes[k], want[k].value, 0, 0, want[k].line, want[k].col);
        }
        known = true;
    }

    // The length of the command at `at`: its own divisor or the default.
    Time lengthOf(size_t at)
    {
        const Cmd& c = cmds[at];
        const int dots = c.a ? c.dots : len.dots + c.dots;
        if (dots > kMaxDots) fail(at, "more than " + std::to_string(kMaxDots) + " dots with the default length");
        return duration(c.a ? c.a : len.a, std::min(dots, kMaxDots), tempo, ok);
    }

    // A note or rest at `at` with the ties after it; returns the last command's index.
    size_t sound(size_t at)
    {
        const Cmd& c = cmds[at];
        Time d = lengthOf(at);
        size_t last = at;
        while (last + 1 < cmds.size() && cmds[last + 1].op == Op::kTie) d = add(d, lengthOf(++last), ok);
        const int key = 12 * (octave - 1) + c.semi;
        if (c.op == Op::kNote && (key < 0 || key >= ZEK_KEYS)) {
            fail(at, "key " + std::to_string(key) + " is out of range (0 to 84: o1 c to o8 c)");
        } else if (c.op == Op::kNote) {
            sendSettings();
            emit(Time{}, NOTE_KEYON, 0, uint8_t(tone - 1), uint8_t(key), c.line, c.col);
            emit(scale(d, uint64_t(gate), 8, ok), NOTE_KEYOFF, 0, 0, 0, c.line, c.col);
        }
        advance(d);
        return last;
    }

    void loopPoint(const Cmd& c)
    {
        out.hasLoopPoint = true;
        out.loopLine = c.line;
        out.loopCol = c.col;
        out.loopAt = now;
        out.loopTempo = tempo;
        loopSample = rounded(now);
        inBody = true;
        known = false;  // each pass through the loop sends the settings afresh
    }

    // Returns false when the piece is to stop here.
    bool step(size_t& ip, std::vector<std::pair<size_t, int32_t>>& repeats)
    {
        const Cmd& c = cmds[ip];
        switch (c.op) {
        case Op::kNone:
        case Op::kTie: break;
        case Op::kNote:
        case Op::kRest: ip = sound(ip); break;
        case Op::kTempo:
            tempo = c.a;
            out.tempos.push_back({now, tempo, inBody});
            break;
        case Op::kLength: len = c; break;
        case Op::kOctave: octave = c.a; break;
        case Op::kUp:
        case Op::kDown: {
            const int o = octave + (c.op == Op::kUp ? 1 : -1);
            if (o < 1 || o > 8)
                fail(ip, "octave " + std::to_string(o) + " is out of range (1 to 8)");
            else
                octave = o;
            break;
        }
        case Op::kVolume: want[0] = {uint32_t(c.a), c.line, c.col}; break;
        case Op::kTone: tone = c.a; break;
        case Op::kGate: gate = c.a; break;
        case Op::kEnv:
            want[1] = {msToSamples(c.a), c.line, c.col};
            want[2] = {msToSamples(c.b), c.line, c.col};
            break;
        case Op::kPitch: want[3] = {pitchToPdown(c.a), c.line, c.col}; break;
        case Op::kMaster: emit(Time{}, NOTE_MVOL, uint32_t(c.a), 0, 0, c.line, c.col); break;
        case Op::kLoop: loopPoint(c); break;
        case Op::kOpen: repeats.push_back({ip, cmds[size_t(c.a)].a}); break;
        case Op::kClose:
            if (--repeats.back().second > 0) {
                ip = repeats.back().first;
            } else {
                repeats.pop_back();
            }
            break;
        }
        if (!ok) {
            fail(ip, "timing too intricate to keep exact (too many different tempos or lengths)");
            return false;
        }
        if (now.whole > kMaxSamples || (now.whole == kMaxSamples && now.num)) {
            fail(ip, "the piece is longer than 24 hours");
            return false;
        }
        return true;
    }

    void play()
    {
        reported.assign(cmds.size(), 0);
        std::vector<std::pair<size_t, int32_t>> repeats;  // each open [: its index, passes left
        for (size_t ip = 0; ip < cmds.size(); ++ip) {
            if (++cx.played > kMaxCommands) {
                fail(repeats.empty() ? ip : repeats.front().first,
                     "the piece plays more than " + std::to_string(kMaxCommands) + " commands");
                return;
            }
            if (!step(ip, repeats)) return;
        }
        if (!cmds.empty()) {
            out.lastLine = cmds.back().line;
            out.lastCol = cmds.back().col;
        }
        out.end = now;
        out.endTempo = tempo;
        out.loopLength = sinceLoop;
        out.loops = inBody && sinceLoop.whole + sinceLoop.num > 0;
        if (!out.loops)  // nothing after L: the track plays once, like one without L
            for (Event& e : out.events) e.body = false;
    }
};

}  // namespace

Played playTrack(Ctx& cx, int t)
{
    Player player{cx, t, cx.tracks[t].cmds, {}, {}};
    player.play();
    return std::move(player.out);
}

}  // namespace zek::mml::internal
