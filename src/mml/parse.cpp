// SPDX-License-Identifier: Zlib
// Pass 2: a track's text read into commands. Each command is a character and
// the numbers after it; a command with an error is reported and dropped, and
// the reading goes on, so that one pass finds every error.
#include "internal.h"

#include <algorithm>
#include <cstdio>

namespace zek::mml::internal {

namespace {

// Reads a track's segments as one text, with a line break between two.
struct Reader {
    const std::vector<Seg>& segs;
    size_t seg = 0, at = 0;

    bool done() const { return seg == segs.size(); }
    int peek() const { return at == segs[seg].text.size() ? '\n' : (unsigned char)segs[seg].text[at]; }
    int peekOrEnd() const { return done() ? -1 : peek(); }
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

constexpr Range kLength{"length", 1, 192}, kAttack{"attack", 0, 10000}, kRelease{"release", 0, 10000},
    kRepeat{"repeat count", 1, 999};

// The commands that are a character and one number in a range.
struct Numbered {
    char ch;
    Op op;
    Range range;
};
constexpr Numbered kNumbered[] = {
    {'t', Op::kTempo, {"tempo", 1, 999}},
    {'o', Op::kOctave, {"octave", 1, 8}},
    {'v', Op::kVolume, {"volume", 0, 255}},
    {'@', Op::kTone, {"tone set", 1, 4}},
    {'q', Op::kGate, {"gate", 1, 8}},
    {'P', Op::kPitch, {"pitch-down", 0, 11025}},
    {'M', Op::kMaster, {"master volume", 0, 65535}},
};

std::string rangeText(const Range& r) { return "(" + std::to_string(r.lo) + " to " + std::to_string(r.hi) + ")"; }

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
        error(cx, line, col, std::string(range.what) + " " + text + " is out of range " + rangeText(range));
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
    if (!present) error(cx, line, col, std::string(range.what) + " needs a number " + rangeText(range));
    return present;
}

// An optional divisor and dots: c, c8, c8., r16, ^4, l8.
bool length(Ctx& cx, Reader& r, Cmd& c, bool needNumber)
{
    bool present;
    bool ok = needNumber ? required(cx, r, kLength, c.line, c.col, c.a) : number(cx, r, kLength, c.a, present);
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

// One track's reading: each command() reads one command into c and says
// whether it holds (a command with an error is reported and dropped).
struct Parser {
    Ctx& cx;
    int t;
    Track& tr;
    Reader r;
    std::vector<size_t> open;       // indexes of the [ not yet closed
    int loopLine = 0, loopCol = 0;  // the track's L, if any
    bool dropped = false;           // the command before was dropped after an error

    bool note(int ch, Cmd& c)
    {
        c.op = Op::kNote;
        c.semi = int8_t(kSemitone[ch - 'a']);
        const int acc = r.peekOrEnd();
        if (acc == '+' || acc == '#' || acc == '-') {
            c.semi = int8_t(c.semi + (acc == '-' ? -1 : 1));
            r.next();
        }
        return length(cx, r, c, false);
    }

    bool tie(Cmd& c)
    {
        c.op = Op::kTie;
        const Op before = tr.cmds.empty() ? Op::kNone : tr.cmds.back().op;
        const bool follows = before == Op::kNote || before == Op::kRest || before == Op::kTie;
        const bool ok = length(cx, r, c, false);
        // After a command dropped for its own error, say nothing more.
        if (ok && !dropped && !follows) error(cx, c.line, c.col, "^ has no note or rest before it to tie onto");
        return ok && !dropped && follows;
    }

    bool envelope(Cmd& c)
    {
        c.op = Op::kEnv;
        bool attack, release = false;
        bool ok = number(cx, r, kAttack, c.a, attack);
        if (r.peekOrEnd() == ',') {
            r.next();
            ok = number(cx, r, kRelease, c.b, release) && ok;
        }
        if (ok && !(attack && release)) error(cx, c.line, c.col, "E needs an attack and a release in ms: E<a>,<r>");
        return ok && attack && release;
    }

    bool loopPoint(Cmd& c)
    {
        c.op = Op::kLoop;
        if (!open.empty()) {
            error(cx, c.line, c.col, "L inside a repeat");
            return false;
        }
        if (loopLine) {
            error(cx, c.line, c.col,
                  "second L in " + trackName(t) + " (the first is at " + std::to_string(loopLine) + ":" +
                      std::to_string(loopCol) + ")");
            return false;
        }
        loopLine = c.line;
        loopCol = c.col;
        return true;
    }

    bool close(Cmd& c)
    {
        c.op = Op::kClose;
        c.a = 2;
        bool present;
        const bool ok = number(cx, r, kRepeat, c.a, present);
        if (open.empty()) {
            error(cx, c.line, c.col, "] without [");
            return false;
        }
        if (ok)
            tr.cmds[open.back()].a = int32_t(tr.cmds.size());
        else
            tr.cmds[open.back()].op = Op::kNone;  // the count was wrong, the pair is dropped
        open.pop_back();
        return ok;
    }

    bool strayNumber(int ch, const Cmd& c)
    {
        std::string digits(1, char(ch));
        for (; !r.done() && digit(r.peek()); r.next())
            if (digits.size() < 12) digits += char(r.peek());
        error(cx, c.line, c.col, "number " + digits + " without a command (no blank space between the two)");
        return false;
    }

    bool unknown(int ch, const Cmd& c)
    {
        if (ch >= 0x80)  // one message for a whole UTF-8 sequence
            while (!r.done() && (r.peek() & 0xc0) == 0x80) r.next();
        error(cx, c.line, c.col,
              "unknown command " + shown(ch) + (ch >= 'A' && ch <= 'G' ? " (notes are lower case)" : ""));
        return false;
    }

    // The command that starts with ch, which has been read.
    bool command(int ch, Cmd& c)
    {
        for (const Numbered& n : kNumbered)
            if (ch == n.ch) {
                c.op = n.op;
                return required(cx, r, n.range, c.line, c.col, c.a);
            }
        if (ch >= 'a' && ch <= 'g') return note(ch, c);
        if (digit(ch)) return strayNumber(ch, c);
        switch (ch) {
        case 'r': c.op = Op::kRest; return length(cx, r, c, false);
        case '^': return tie(c);
        case 'l': c.op = Op::kLength; return length(cx, r, c, true);
        case '>': c.op = Op::kUp; return true;
        case '<': c.op = Op::kDown; return true;
        case 'E': return envelope(c);
        case 'L': return loopPoint(c);
        case '[':
            c.op = Op::kOpen;
            open.push_back(tr.cmds.size());
            return true;
        case ']': return close(c);
        default: return unknown(ch, c);
        }
    }
};

}  // namespace

void parse(Ctx& cx, int t)
{
    Parser p{cx, t, cx.tracks[t], Reader{cx.tracks[t].segs}, {}};
    Reader& r = p.r;
    while (!r.done()) {
        const int ch = r.peek();
        if (blank(ch)) {
            r.next();
            continue;
        }
        Cmd c{Op::kNone, 0, 0, r.line(), r.col(), 0, 0};
        r.next();
        const bool ok = p.command(ch, c);
        p.dropped = !ok;
        if (ok) p.tr.cmds.push_back(c);
    }
    for (size_t at : p.open) {
        Cmd& c = p.tr.cmds[at];
        error(cx, c.line, c.col, "[ without ]");
        c.op = Op::kNone;
    }
}

}  // namespace zek::mml::internal
