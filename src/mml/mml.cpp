// SPDX-License-Identifier: Zlib
// The score compiler in four passes: the lines are shared out to the tracks,
// each track is parsed into commands, each track is played (repeats unrolled)
// into events at exact times, and the events of all tracks are merged into one
// stream of groups and waits, with the loop's mark and jump.
#include "mml.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zek::mml {

namespace {

constexpr int kRate = 22050;                                   // output samples per second
constexpr uint64_t kWholeAt1 = uint64_t(kRate) * 240;          // samples in a whole note at tempo 1
constexpr uint64_t kMaxSamples = uint64_t(kRate) * 3600 * 24;  // the longest piece: a day
constexpr uint64_t kMaxCommands = 1000000;                     // commands played, repeats unrolled
constexpr int kMaxDots = 8;
constexpr int kTracks = 6;

// ---- Exact time: whole + num / den output samples, 0 <= num < den, reduced.

struct Time {
    uint64_t whole = 0;
    uint64_t num = 0;
    uint64_t den = 1;
};

bool operator==(const Time& a, const Time& b) { return a.whole == b.whole && a.num == b.num && a.den == b.den; }

uint64_t gcd(uint64_t a, uint64_t b)
{
    while (b) {
        const uint64_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// Every operation clears ok when a result does not fit in 64 bits.
Time normal(uint64_t whole, uint64_t num, uint64_t den, bool& ok)
{
    if (__builtin_add_overflow(whole, num / den, &whole)) ok = false;
    num %= den;
    const uint64_t g = gcd(num, den);
    return Time{whole, num / g, den / g};
}

Time add(const Time& a, const Time& b, bool& ok)
{
    const uint64_t g = gcd(a.den, b.den);
    uint64_t den, x, y, num, whole;
    if (__builtin_mul_overflow(a.den / g, b.den, &den) || __builtin_mul_overflow(a.num, b.den / g, &x) ||
        __builtin_mul_overflow(b.num, a.den / g, &y) || __builtin_add_overflow(x, y, &num) ||
        __builtin_add_overflow(a.whole, b.whole, &whole)) {
        ok = false;
        return a;
    }
    return normal(whole, num, den, ok);
}

// t * mul / div.
Time scale(const Time& t, uint64_t mul, uint64_t div, bool& ok)
{
    uint64_t whole, num, rest, den;
    if (__builtin_mul_overflow(t.whole, mul, &whole) || __builtin_mul_overflow(t.num, mul, &num) ||
        __builtin_mul_overflow(whole % div, t.den, &rest) || __builtin_add_overflow(rest, num, &num) ||
        __builtin_mul_overflow(t.den, div, &den)) {
        ok = false;
        return t;
    }
    return normal(whole / div, num, den, ok);
}

// The nearest sample, halves up.
uint64_t rounded(const Time& t) { return t.whole + (t.num >= t.den - t.num ? 1 : 0); }

// ---- Commands.

enum class Op : uint8_t {
    None,  // a command dropped after an error
    Note,
    Rest,
    Tie,
    Tempo,
    Length,
    Octave,
    Up,
    Down,
    Volume,
    Tone,
    Gate,
    Env,
    Pitch,
    Master,
    Loop,
    Open,
    Close
};

struct Cmd {
    Op op;
    uint8_t dots;  // Note, Rest, Tie, Length: dots written
    int8_t semi;   // Note: semitones above c, -1 (c-) to 12 (b+)
    int line, col;
    int32_t a;  // Note, Rest, Tie, Length: divisor, 0 for the default; Env: attack;
                // Open: index of its Close; Close: repeat count; others: the number
    int32_t b;  // Env: release
};

struct Seg {
    std::string_view text;  // a line's commands, comment cut off
    int line, col;          // where text begins
};

struct Track {
    std::vector<Seg> segs;
    std::vector<Cmd> cmds;
};

struct Ctx {
    std::vector<Error> errors;
    Track tracks[kTracks];
    uint64_t played = 0;  // commands played so far, all tracks
};

void error(Ctx& cx, int line, int col, std::string message) { cx.errors.push_back({line, col, std::move(message)}); }

std::string track_name(int t) { return std::string("track ") + char('A' + t); }

bool blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
bool digit(int c) { return c >= '0' && c <= '9'; }

// ---- Pass 1: lines to tracks.

void share_lines(Ctx& cx, std::string_view text)
{
    int line = 0;
    for (size_t start = 0; start <= text.size(); ++line) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view s = text.substr(start, end - start);
        start = end + 1;
        s = s.substr(0, s.find(';'));
        size_t at = 0;
        while (at < s.size() && blank((unsigned char)s[at])) ++at;
        if (at == s.size()) continue;  // blank or comment only
        bool named[kTracks] = {};
        bool any = false, ok = true;
        for (; at < s.size() && s[at] >= 'A' && s[at] <= 'F'; ++at) {
            const int t = s[at] - 'A';
            if (named[t]) {
                error(cx, line + 1, int(at) + 1, track_name(t) + " is named twice");
                ok = false;
            }
            named[t] = any = true;
        }
        if (!any) {
            error(cx, line + 1, int(at) + 1, "a line must start with track letters A to F");
            continue;
        }
        if (at < s.size() && !blank((unsigned char)s[at])) {
            error(cx, line + 1, int(at) + 1, "track letters must be followed by blank space");
            continue;
        }
        if (!ok) continue;
        for (int t = 0; t < kTracks; ++t)
            if (named[t]) cx.tracks[t].segs.push_back({s.substr(at), line + 1, int(at) + 1});
    }
}

// ---- Pass 2: a track's text to commands.

// Reads a track's segments as one text, with a line break between two.
struct Reader {
    const std::vector<Seg>& segs;
    size_t seg = 0, at = 0;

    bool done() const { return seg == segs.size(); }
    int peek() const { return at == segs[seg].text.size() ? '\n' : (unsigned char)segs[seg].text[at]; }
    int peek_or_end() const { return done() ? -1 : peek(); }
    void next()
    {
        if (at == segs[seg].text.size()) {
            ++seg;
            at = 0;
        } else {
            ++at;
        }
    }
    int line() const { return segs[seg].line; }
    int col() const { return segs[seg].col + int(at); }
};

struct Range {
    const char* what;
    int32_t lo, hi;
};

constexpr Range kTempo{"tempo", 1, 999}, kLength{"length", 1, 192}, kOctave{"octave", 1, 8}, kVolume{"volume", 0, 255},
    kTone{"tone set", 1, 4}, kGate{"gate", 1, 8}, kAttack{"attack", 0, 10000}, kRelease{"release", 0, 10000},
    kPitch{"pitch-down", 0, 11025}, kMaster{"master volume", 0, 65535}, kRepeat{"repeat count", 1, 999};

std::string range_text(const Range& r) { return "(" + std::to_string(r.lo) + " to " + std::to_string(r.hi) + ")"; }

// Reads digits, if any. Returns false after an error (digits present but out
// of range); sets present when there were digits.
bool number(Ctx& cx, Reader& r, const Range& range, int32_t& value, bool& present)
{
    const int line = r.line(), col = r.col();
    std::string text;
    int64_t v = 0;
    while (!r.done() && digit(r.peek())) {
        if (text.size() < 12) text += char(r.peek());
        v = std::min<int64_t>(v * 10 + (r.peek() - '0'), int64_t(1) << 40);
        r.next();
    }
    present = !text.empty();
    if (!present) return true;
    if (v < range.lo || v > range.hi) {
        if (text.size() > 10) text = text.substr(0, 10) + "...";
        error(cx, line, col, std::string(range.what) + " " + text + " is out of range " + range_text(range));
        return false;
    }
    value = int32_t(v);
    return true;
}

// A number that must be there, after the command at line:col.
bool required(Ctx& cx, Reader& r, const Range& range, int line, int col, int32_t& value)
{
    bool present;
    if (!number(cx, r, range, value, present)) return false;
    if (!present) error(cx, line, col, std::string(range.what) + " needs a number " + range_text(range));
    return present;
}

// An optional divisor and dots: c, c8, c8., r16, ^4, l8.
bool length(Ctx& cx, Reader& r, Cmd& c, bool need_number)
{
    bool present;
    bool ok = need_number ? required(cx, r, kLength, c.line, c.col, c.a) : number(cx, r, kLength, c.a, present);
    for (; !r.done() && r.peek() == '.'; r.next()) {
        if (c.dots == kMaxDots) {
            error(cx, r.line(), r.col(), "more than " + std::to_string(kMaxDots) + " dots");
            ok = false;
        }
        if (c.dots < kMaxDots) ++c.dots;
    }
    return ok;
}

constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g

std::string shown(int ch)
{
    if (ch >= 0x21 && ch < 0x7f) return std::string("'") + char(ch) + "'";
    char b[8];
    std::snprintf(b, sizeof b, "0x%02x", ch);
    return b;
}

void parse(Ctx& cx, int t)
{
    Track& tr = cx.tracks[t];
    Reader r{tr.segs};
    std::vector<size_t> open;  // indexes of the [ not yet closed
    int loop_line = 0, loop_col = 0;
    bool dropped = false;  // the command before was dropped after an error
    while (!r.done()) {
        const int ch = r.peek();
        if (blank(ch)) {
            r.next();
            continue;
        }
        Cmd c{Op::None, 0, 0, r.line(), r.col(), 0, 0};
        r.next();
        bool ok = true;
        switch (ch) {
        case 'a':
        case 'b':
        case 'c':
        case 'd':
        case 'e':
        case 'f':
        case 'g': {
            c.op = Op::Note;
            c.semi = int8_t(kSemitone[ch - 'a']);
            const int acc = r.peek_or_end();
            if (acc == '+' || acc == '#' || acc == '-') {
                c.semi = int8_t(c.semi + (acc == '-' ? -1 : 1));
                r.next();
            }
            ok = length(cx, r, c, false);
            break;
        }
        case 'r':
            c.op = Op::Rest;
            ok = length(cx, r, c, false);
            break;
        case '^': {
            c.op = Op::Tie;
            const Op before = tr.cmds.empty() ? Op::None : tr.cmds.back().op;
            const bool follows = before == Op::Note || before == Op::Rest || before == Op::Tie;
            ok = length(cx, r, c, false);
            // After a command dropped for its own error, say nothing more.
            if (ok && !dropped && !follows) error(cx, c.line, c.col, "^ has no note or rest before it to tie onto");
            ok = ok && !dropped && follows;
            break;
        }
        case 'l':
            c.op = Op::Length;
            ok = length(cx, r, c, true);
            break;
        case 't':
            c.op = Op::Tempo;
            ok = required(cx, r, kTempo, c.line, c.col, c.a);
            break;
        case 'o':
            c.op = Op::Octave;
            ok = required(cx, r, kOctave, c.line, c.col, c.a);
            break;
        case '>': c.op = Op::Up; break;
        case '<': c.op = Op::Down; break;
        case 'v':
            c.op = Op::Volume;
            ok = required(cx, r, kVolume, c.line, c.col, c.a);
            break;
        case '@':
            c.op = Op::Tone;
            ok = required(cx, r, kTone, c.line, c.col, c.a);
            break;
        case 'q':
            c.op = Op::Gate;
            ok = required(cx, r, kGate, c.line, c.col, c.a);
            break;
        case 'P':
            c.op = Op::Pitch;
            ok = required(cx, r, kPitch, c.line, c.col, c.a);
            break;
        case 'M':
            c.op = Op::Master;
            ok = required(cx, r, kMaster, c.line, c.col, c.a);
            break;
        case 'E': {
            c.op = Op::Env;
            bool attack, release = false;
            ok = number(cx, r, kAttack, c.a, attack);
            if (r.peek_or_end() == ',') {
                r.next();
                ok = number(cx, r, kRelease, c.b, release) && ok;
            }
            if (ok && !(attack && release)) error(cx, c.line, c.col, "E needs an attack and a release in ms: E<a>,<r>");
            ok = ok && attack && release;
            break;
        }
        case 'L':
            c.op = Op::Loop;
            if (!open.empty()) {
                error(cx, c.line, c.col, "L inside a repeat");
                ok = false;
            } else if (loop_line) {
                error(cx, c.line, c.col,
                      "second L in " + track_name(t) + " (the first is at " + std::to_string(loop_line) + ":" +
                          std::to_string(loop_col) + ")");
                ok = false;
            } else {
                loop_line = c.line;
                loop_col = c.col;
            }
            break;
        case '[':
            c.op = Op::Open;
            open.push_back(tr.cmds.size());
            break;
        case ']': {
            c.op = Op::Close;
            c.a = 2;
            bool present;
            ok = number(cx, r, kRepeat, c.a, present);
            if (open.empty()) {
                error(cx, c.line, c.col, "] without [");
                ok = false;
                break;
            }
            if (ok) {
                tr.cmds[open.back()].a = int32_t(tr.cmds.size());
            } else {
                tr.cmds[open.back()].op = Op::None;  // the count was wrong, the pair is dropped
            }
            open.pop_back();
            break;
        }
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9': {
            std::string digits(1, char(ch));
            for (; !r.done() && digit(r.peek()); r.next())
                if (digits.size() < 12) digits += char(r.peek());
            error(cx, c.line, c.col, "number " + digits + " without a command (no blank space between the two)");
            ok = false;
            break;
        }
        default:
            if (ch >= 0x80)  // one message for a whole UTF-8 sequence
                while (!r.done() && (r.peek() & 0xc0) == 0x80) r.next();
            error(cx, c.line, c.col,
                  "unknown command " + shown(ch) + (ch >= 'A' && ch <= 'G' ? " (notes are lower case)" : ""));
            ok = false;
        }
        dropped = !ok;
        if (ok) tr.cmds.push_back(c);
    }
    for (size_t at : open) {
        Cmd& c = tr.cmds[at];
        error(cx, c.line, c.col, "[ without ]");
        c.op = Op::None;
    }
}

// ---- Pass 3: playing a track into events.

struct Event {
    uint64_t sample;
    bool body;  // made after the track's L
    _NOTE note;
    Origin from;
};

struct Setting {
    uint32_t value;  // in engine units
    int line, col;   // the command that set it; line 0: the default
};

// What a track has played.
struct Played {
    std::vector<Event> events;
    bool loops = false;  // has L with time after it
    bool has_l = false;
    int l_line = 0, l_col = 0;
    Time l_at;         // when L is reached
    Time loop_length;  // time from L to the end
    int l_tempo = 0, end_tempo = 0;
    Time end;                         // time after the last command
    int last_line = 0, last_col = 0;  // the last command
};

// Samples of a length at a tempo: a whole note is kWholeAt1 / tempo, each dot
// adds half of what the one before added.
Time duration(int divisor, int dots, int tempo, bool& ok)
{
    const uint64_t parts = (uint64_t(2) << dots) - 1;  // 1, 3, 7, ... halves, quarters, ...
    return normal(0, kWholeAt1 * parts, uint64_t(tempo) * uint64_t(divisor) << dots, ok);
}

uint32_t ms_to_samples(int32_t ms) { return uint32_t((int64_t(ms) * kRate * 2 + 1000) / 2000); }

// P<n>: n semitones a second, one every pdown + 1 samples.
uint32_t pitch_to_pdown(int32_t n) { return n ? uint32_t((2 * kRate + n) / (2 * n)) - 1 : 0; }

struct Player {
    Ctx& cx;
    int t;
    const std::vector<Cmd>& cmds;
    Played out;
    std::vector<char> reported;  // per command: an error was reported there already

    int tempo = 120, octave = 4, tone = 1, gate = 8;
    Cmd len{Op::Length, 0, 0, 0, 0, 4, 0};
    Setting want[4] = {{8, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};  // vol, attack, release, pdown
    bool known = false;                                              // the channel holds what was sent
    uint32_t sent[4] = {};

    Time now{};      // from the start
    Time since_l{};  // from L, once past it
    uint64_t l_sample = 0;
    bool in_body = false;
    bool ok = true;  // timing still exact

    void fail(size_t at, const std::string& message)
    {
        if (reported[at]) return;
        reported[at] = 1;
        error(cx, cmds[at].line, cmds[at].col, message);
    }

    // The sample of a moment `offset` after now.
    uint64_t sample_at(const Time& offset)
    {
        return in_body ? l_sample + rounded(add(since_l, offset, ok)) : rounded(add(now, offset, ok));
    }

    void emit(const Time& offset, uint8_t type, uint32_t val, uint8_t op2, uint8_t op3, int line, int col)
    {
        out.events.push_back({sample_at(offset), in_body, _NOTE{type, uint8_t(t), op2, op3, val}, {t, line, col}});
    }

    void advance(const Time& d)
    {
        now = add(now, d, ok);
        if (in_body) since_l = add(since_l, d, ok);
    }

    // The channel settings a note needs, sent only where they differ.
    void send_settings()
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
    Time length_of(size_t at)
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
        Time d = length_of(at);
        size_t last = at;
        while (last + 1 < cmds.size() && cmds[last + 1].op == Op::Tie) d = add(d, length_of(++last), ok);
        const int key = 12 * (octave - 1) + c.semi;
        if (c.op == Op::Note && (key < 0 || key > 84)) {
            fail(at, "key " + std::to_string(key) + " is out of range (0 to 84: o1 c to o8 c)");
        } else if (c.op == Op::Note) {
            send_settings();
            emit(Time{}, NOTE_KEYON, 0, uint8_t(tone - 1), uint8_t(key), c.line, c.col);
            emit(scale(d, uint64_t(gate), 8, ok), NOTE_KEYOFF, 0, 0, 0, c.line, c.col);
        }
        advance(d);
        return last;
    }

    void loop_point(const Cmd& c)
    {
        out.has_l = true;
        out.l_line = c.line;
        out.l_col = c.col;
        out.l_at = now;
        out.l_tempo = tempo;
        l_sample = rounded(now);
        in_body = true;
        known = false;  // each pass through the loop sends the settings afresh
    }

    // Returns false when the piece is to stop here.
    bool step(size_t& ip, std::vector<std::pair<size_t, int32_t>>& repeats)
    {
        const Cmd& c = cmds[ip];
        switch (c.op) {
        case Op::None:
        case Op::Tie: break;
        case Op::Note:
        case Op::Rest: ip = sound(ip); break;
        case Op::Tempo: tempo = c.a; break;
        case Op::Length: len = c; break;
        case Op::Octave: octave = c.a; break;
        case Op::Up:
        case Op::Down: {
            const int o = octave + (c.op == Op::Up ? 1 : -1);
            if (o < 1 || o > 8)
                fail(ip, "octave " + std::to_string(o) + " is out of range (1 to 8)");
            else
                octave = o;
            break;
        }
        case Op::Volume: want[0] = {uint32_t(c.a), c.line, c.col}; break;
        case Op::Tone: tone = c.a; break;
        case Op::Gate: gate = c.a; break;
        case Op::Env:
            want[1] = {ms_to_samples(c.a), c.line, c.col};
            want[2] = {ms_to_samples(c.b), c.line, c.col};
            break;
        case Op::Pitch: want[3] = {pitch_to_pdown(c.a), c.line, c.col}; break;
        case Op::Master: emit(Time{}, NOTE_MVOL, uint32_t(c.a), 0, 0, c.line, c.col); break;
        case Op::Loop: loop_point(c); break;
        case Op::Open: repeats.push_back({ip, cmds[size_t(c.a)].a}); break;
        case Op::Close:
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
            out.last_line = cmds.back().line;
            out.last_col = cmds.back().col;
        }
        out.end = now;
        out.end_tempo = tempo;
        out.loop_length = since_l;
        out.loops = in_body && since_l.whole + since_l.num > 0;
        if (!out.loops)  // nothing after L: the track plays once, like one without L
            for (Event& e : out.events) e.body = false;
    }
};

// ---- Pass 4: the loop's agreement, the merge.

double as_double(const Time& t) { return double(t.whole) + double(t.num) / double(t.den); }

// Note values: a whole note divided by twos and threes.
bool note_value(int q)
{
    while (q % 2 == 0) q /= 2;
    while (q % 3 == 0) q /= 3;
    return q == 1;
}

// A span of time in words: "1/8 note (0.188 s)" at a tempo, or "0.004 s".
std::string span(const Time& a, const Time& b, int tempo)
{
    const double d = std::fabs(as_double(a) - as_double(b)) / kRate;
    const double wholes = d * kRate * tempo / double(kWholeAt1);
    char text[64];
    std::snprintf(text, sizeof text, "%.3f s", d);
    for (int q = 1; q <= 768; ++q) {
        const double p = std::round(wholes * q);
        if (!note_value(q) || p < 1 || std::fabs(wholes * q - p) > 1e-6) continue;
        char notes[96];
        if (q == 1)
            std::snprintf(notes, sizeof notes, "%.0f whole note%s (%s)", p, p > 1 ? "s" : "", text);
        else
            std::snprintf(notes, sizeof notes, "%.0f/%d note (%s)", p, q, text);
        return notes;
    }
    return text;
}

void check_loop(Ctx& cx, const Played (&p)[kTracks], int& ref)
{
    ref = -1;
    int first_l = -1;
    for (int t = 0; t < kTracks; ++t) {
        if (p[t].has_l && first_l < 0) first_l = t;
        if (p[t].loops && ref < 0) ref = t;
    }
    if (first_l >= 0 && ref < 0) {
        error(cx, p[first_l].l_line, p[first_l].l_col, "nothing after L to loop");
        return;
    }
    if (ref < 0) return;
    const Played& r = p[ref];
    const uint64_t l_sample = rounded(r.l_at);
    for (int t = 0; t < kTracks; ++t) {
        const Played& q = p[t];
        if (t == ref) continue;
        if (q.loops) {
            if (!(q.l_at == r.l_at))
                error(cx, q.l_line, q.l_col,
                      track_name(t) + " reaches L " + span(q.l_at, r.l_at, q.l_tempo) +
                          (as_double(q.l_at) > as_double(r.l_at) ? " later" : " earlier") + " than " + track_name(ref));
            else if (!(q.loop_length == r.loop_length))
                error(cx, q.last_line, q.last_col,
                      track_name(t) + "'s loop is " + span(q.loop_length, r.loop_length, q.end_tempo) +
                          (as_double(q.loop_length) > as_double(r.loop_length) ? " longer" : " shorter") + " than " +
                          track_name(ref) + "'s");
            continue;
        }
        for (const Event& e : q.events)
            if (e.sample > l_sample && e.from.line) {  // a default setting has no line; its key on follows
                error(cx, e.from.line, e.from.col,
                      track_name(t) + " plays on past the loop point (L of " + track_name(ref) + ") but does not loop");
                break;
            }
    }
}

// A key off that a key on of the same channel follows in the same group does nothing.
void drop_idle_keyoffs(std::vector<Event>& events)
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
uint64_t end_sample(const Played (&p)[kTracks], const std::vector<Event>& events)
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

Score merge(const Played (&p)[kTracks], int ref)
{
    std::vector<Event> events;
    for (const Played& q : p) events.insert(events.end(), q.events.begin(), q.events.end());
    // Tracks went in in order and each in the order it played, so a stable
    // sort leaves every group in track order, then source order.
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.body != b.body ? b.body : a.sample < b.sample; });
    drop_idle_keyoffs(events);

    Score s;
    s.loop = -1;
    uint64_t now = 0;
    auto put = [&](_NOTE n, Origin o) {
        s.notes.push_back(n);
        s.origins.push_back(o);
    };
    auto wait_until = [&](uint64_t sample) {
        if (sample > now) put(_NOTE{NOTE_WAIT, 0, 0, 0, uint32_t(sample - now)}, {-1, 0, 0});
        now = std::max(now, sample);
    };
    size_t i = 0;
    const Event* mvol = nullptr;  // the master volume the loop starts with
    for (; i < events.size() && !events[i].body; ++i) {
        wait_until(events[i].sample);
        put(events[i].note, events[i].from);
        if (events[i].note.type == NOTE_MVOL) mvol = &events[i];
    }
    if (ref < 0) {
        wait_until(end_sample(p, events));
    } else {
        const uint64_t l_sample = rounded(p[ref].l_at);
        wait_until(l_sample);
        const uint32_t mark = uint32_t(s.notes.size());
        put(_NOTE{NOTE_NOP, 0, 0, 0, 0}, {-1, 0, 0});
        bool sets_mvol = false;
        for (size_t k = i; k < events.size(); ++k) sets_mvol = sets_mvol || events[k].note.type == NOTE_MVOL;
        if (sets_mvol && mvol) put(mvol->note, mvol->from);  // every pass starts as the first did
        for (; i < events.size(); ++i) {
            wait_until(events[i].sample);
            put(events[i].note, events[i].from);
        }
        wait_until(l_sample + rounded(p[ref].loop_length));
        put(_NOTE{NOTE_JUMP, 0, 0, 0, mark}, {-1, 0, 0});
        s.loop = int64_t(l_sample);
    }
    put(_NOTE{NOTE_WAIT, 0, 0, 0, 0}, {-1, 0, 0});
    s.length = uint32_t(now);
    return s;
}

bool before(const Error& a, const Error& b)
{
    return a.line != b.line ? a.line < b.line : a.col != b.col ? a.col < b.col : a.message < b.message;
}

bool same(const Error& a, const Error& b) { return a.line == b.line && a.col == b.col && a.message == b.message; }

// Where byte `at` of the text stands.
Error error_at(std::string_view text, size_t at, std::string message)
{
    const std::string_view head = text.substr(0, at);
    const size_t nl = head.rfind('\n');
    const int line = 1 + int(std::count(head.begin(), head.end(), '\n'));
    const int col = int(nl == std::string_view::npos ? at : at - nl - 1) + 1;
    return {line, col, std::move(message)};
}

}  // namespace

Score compile(std::string_view text)
{
    Ctx cx;
    if (text.size() > kMaxText) {
        Score s{{}, {}, {error_at(text, kMaxText, "the text goes on past 1 MiB")}, 0, -1};
        return s;
    }
    share_lines(cx, text);
    Played played[kTracks];
    for (int t = 0; t < kTracks; ++t) {
        parse(cx, t);
        Player player{cx, t, cx.tracks[t].cmds, {}, {}};
        player.play();
        played[t] = std::move(player.out);
    }
    int ref = -1;
    if (cx.errors.empty()) check_loop(cx, played, ref);
    if (!cx.errors.empty()) {
        std::sort(cx.errors.begin(), cx.errors.end(), before);
        cx.errors.erase(std::unique(cx.errors.begin(), cx.errors.end(), same), cx.errors.end());
        return Score{{}, {}, std::move(cx.errors), 0, -1};
    }
    return merge(played, ref);
}

std::string format(std::string_view file, const Error& e)
{
    return std::string(file) + ":" + std::to_string(e.line) + ":" + std::to_string(e.col) + ": error: " + e.message;
}

int playing_line(const Score& score, int32_t nidx, int track)
{
    const int32_t n = int32_t(score.notes.size());
    if (nidx < 0 || nidx > n) return 0;
    auto last_line = [&](int32_t from, int32_t to) {  // in records to .. from - 1
        for (int32_t i = from - 1; i >= to; --i) {
            const Origin& o = score.origins[size_t(i)];
            if (o.track == track && o.line > 0) return o.line;
        }
        return 0;
    };
    const bool loops = n >= 2 && score.notes[size_t(n - 2)].type == NOTE_JUMP;
    const int32_t mark = loops ? int32_t(score.notes[size_t(n - 2)].val) : 0;
    if (!loops || nidx <= mark) return last_line(nidx, 0);
    // Inside the loop: this pass so far, else the end of the pass before.
    if (const int line = last_line(nidx, mark + 1)) return line;
    if (const int line = last_line(n - 2, nidx)) return line;
    return last_line(mark, 0);
}

}  // namespace zek::mml
