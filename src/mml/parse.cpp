// SPDX-License-Identifier: Zlib
// Pass 2: a track's text read into commands. Each command is a character and
// the numbers after it; a command with an error is reported and dropped, and
// the reading goes on, so that one pass finds every error. The macros' and
// drums' commands are read once (define), and each $NAME is replaced by its
// macro's commands (expand).
#include "mml_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zek::mml::internal {

namespace {

// Reads a track's segments as one text, with a line break between two.
struct Reader {
    const std::vector<Seg>& segs;
    size_t seg = 0, at = 0;

    bool done() const { return seg == segs.size(); }
    bool atMeter() const { return !done() && segs[seg].meterNum != 0; }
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
    void skipLine()
    {
        if (!done()) at = segs[seg].text.size();
    }
    int line() const { return segs[seg].line; }
    int col() const { return segs[seg].col + int(at); }
};

struct Range {
    const char* what;
    int32_t lo, hi;
};

constexpr Range kLength{"length", 1, kMaxLength}, kAttack{"attack", 0, 10000}, kRelease{"release", 0, 10000},
    kRepeat{"repeat count", 1, 999}, kVolume{"volume", 0, 255}, kTranspose{"transposition", -84, 84},
    kMacroShift{"transposition", -84, 84}, kScale{"length scale", 1, 64}, kDecibels{"volume in dB", -30, 0},
    kMaster{"master volume", 0, 65535};

// The host fades a score by taking its master volume down one at a time, so
// a master volume below this leaves the fade too few steps.
constexpr int32_t kLeastMaster = ZEK_START_MVOL;

// The v whose level (v x master 16 x 64 of full scale) is nearest n dB.
int32_t fromDecibels(int32_t n)
{
    int32_t best = 1;
    for (int32_t v = 2; v <= 31; ++v)
        if (std::fabs(20 * std::log10(v / 32.0) - n) < std::fabs(20 * std::log10(best / 32.0) - n)) best = v;
    return best;
}

// The commands that are a character and one number in a range.
struct Numbered {
    char ch;
    Op op;
    Range range;
};
constexpr Numbered kNumbered[] = {
    {'t', Op::kTempo, {"tempo", 1, kMaxTempo}},  {'o', Op::kOctave, {"octave", 1, 8}},
    {'@', Op::kTone, {"tone set", 1, 4}},        {'q', Op::kGate, {"gate", 1, 8}},
    {'P', Op::kPitch, {"pitch-down", 0, 11025}},
};

std::string rangeText(const Range& r) { return "(" + std::to_string(r.lo) + " to " + std::to_string(r.hi) + ")"; }

// Reads digits, if any. Returns false after an error (digits present but out
// of range); sets present when there were digits. A sign before them is the
// caller's: negative makes the number negative.
bool number(Ctx& cx, Reader& r, const Range& range, int32_t& value, bool& present, bool negative = false)
{
    const int line = r.line(), col = r.col() - (negative ? 1 : 0);
    std::string text = negative ? "-" : "";
    int64_t v = 0;
    while (!r.done() && digit(r.peek())) {
        if (text.size() < 12) text += char(r.peek());
        v = std::min<int64_t>(v * 10 + (r.peek() - '0'), int64_t(1) << 40);
        r.next();
    }
    present = text.size() > (negative ? 1u : 0u);
    if (!present) return true;
    if (negative) v = -v;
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
bool length(Ctx& cx, Reader& r, const Cmd& at, int32_t& divisor, uint8_t& dots, bool needNumber)
{
    bool present;
    bool ok =
        needNumber ? required(cx, r, kLength, at.line, at.col, divisor) : number(cx, r, kLength, divisor, present);
    for (; !r.done() && r.peek() == '.'; r.next()) {
        if (dots == kMaxDots) {
            error(cx, r.line(), r.col(), "more than " + std::to_string(kMaxDots) + " dots");
            ok = false;
        }
        if (dots < kMaxDots) ++dots;
    }
    return ok;
}

bool length(Ctx& cx, Reader& r, Cmd& c, bool needNumber) { return length(cx, r, c, c.a, c.dots, needNumber); }

constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g

std::string shown(int ch)
{
    if (ch >= 0x21 && ch < 0x7f) return std::string("'") + char(ch) + "'";
    char b[8];
    std::snprintf(b, sizeof b, "0x%02x", ch);
    return b;
}

// What a command's character is, for the messages.
std::string commandName(const Cmd& c)
{
    switch (c.op) {
    case Op::kTempo: return "t";
    case Op::kOctave: return "o";
    case Op::kUp: return ">";
    case Op::kDown: return "<";
    case Op::kTone: return "@";
    case Op::kGate: return "q";
    case Op::kEnv: return "E";
    case Op::kEnvelope: return "%";
    case Op::kPitch: return "P";
    case Op::kMaster: return "M";
    case Op::kTranspose: return "K";
    case Op::kLoop: return "L";
    case Op::kOpen: return "[";
    case Op::kClose: return "]";
    case Op::kBreak: return ":";
    case Op::kArpeggio: return "&";
    case Op::kSlide: return "_";
    case Op::kBar: return "|";
    case Op::kMeter: return "#meter";
    case Op::kUse: return "$";
    case Op::kHit: return "a drum";
    case Op::kNote: return "a note";
    case Op::kRest: return "r";
    case Op::kTie: return "^";
    case Op::kLength: return "l";
    case Op::kVolume:
    case Op::kRamp: return "v";
    default: return "a command";
    }
}

// What is being read: a track's text, a macro's or a drum's.
enum class Kind { kTrack, kMacro, kDrum };

// One reading: each command() reads one command into c and says whether it
// holds (a command with an error is reported and dropped).
struct Parser {
    Ctx& cx;
    Kind kind;
    int t;  // the track, for a track's text
    std::vector<Cmd>& cmds;
    Reader r;
    struct Open {
        size_t at;                // the [ not yet closed
        int breakLine, breakCol;  // its :, line 0 for none
    };
    std::vector<Open> open;
    int loopLine = 0, loopCol = 0;  // the track's L, if any
    bool dropped = false;           // the command before was dropped after an error
    static constexpr size_t kNoCommand = size_t(-1);
    bool sounding = false;        // a note, rest or drum was read: a ^ has something to tie onto
    size_t between = kNoCommand;  // the first command since then that a ^ may not follow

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

    bool hit(int ch, Cmd& c)
    {
        for (size_t d = 0; d < cx.drums.size(); ++d)
            if (cx.drums[d].letter == ch) {
                c.op = Op::kHit;
                c.c = int32_t(d);
                return length(cx, r, c, false) && (kind == Kind::kDrum || cx.drums[d].ok);
            }
        error(cx, c.line, c.col, "unknown command " + shown(ch) + " (a drum letter needs its #drum line)");
        return false;
    }

    // A tie goes on the note or rest before it; a volume or a bar check may
    // stand between the two, to change the volume within the note or to check
    // the bar line the note reaches across.
    bool tie(Cmd& c)
    {
        c.op = Op::kTie;
        const bool ok = length(cx, r, c, false);
        if (!ok || dropped) return false;  // after a command dropped for its own error, say nothing more
        if (!sounding) {
            error(cx, c.line, c.col, "^ has no note or rest before it to tie onto");
            return false;
        }
        if (between != kNoCommand) {
            const Cmd& b = cmds[between];
            error(cx, c.line, c.col,
                  "^ must follow its note: " + commandName(b) + " at " + place(cx, b.line, b.col) +
                      " stands between them (only v and | may, to change the volume within the note or check a bar "
                      "line)");
            return false;
        }
        return true;
    }

    // What a ^ read next would tie onto: whether a note or rest came before,
    // and the first command since that may not stand between the two.
    void kept(const Cmd& c)
    {
        const Op op = c.op;
        if (op == Op::kNote || op == Op::kRest || op == Op::kTie || op == Op::kHit) {
            sounding = true;
            between = kNoCommand;
        } else if (op != Op::kVolume && op != Op::kRamp && op != Op::kBar && between == kNoCommand) {
            between = cmds.size() - 1;
        }
    }

    // v8, or v8~2: from the current volume to 8 over a half note; V-12 the
    // same in dB.
    bool volume(int ch, Cmd& c)
    {
        c.op = Op::kVolume;
        if (ch == 'V') {
            const int sign = r.peekOrEnd();
            if (sign == '-') r.next();
            bool present;
            if (!number(cx, r, kDecibels, c.a, present, sign == '-')) {
                c.a = -1;
            } else if (!present) {
                error(cx, c.line, c.col, "volume in dB needs a number (-30 to 0)");
                c.a = -1;
            } else {
                c.a = fromDecibels(c.a);
            }
        } else if (!required(cx, r, kVolume, c.line, c.col, c.a)) {
            c.a = -1;
        }
        bool ok = c.a >= 0;
        if (r.peekOrEnd() == '~') {  // read on, so that one mistake makes one error
            r.next();
            c.op = Op::kRamp;
            ok = length(cx, r, c, c.c, c.dots, true) && ok;
        }
        return ok;
    }

    bool master(Cmd& c)
    {
        c.op = Op::kMaster;
        if (!required(cx, r, kMaster, c.line, c.col, c.a)) return false;
        if (c.a == 0 || c.a >= kLeastMaster) return true;
        error(cx, c.line, c.col,
              "master volume " + std::to_string(c.a) + " would leave the host's fade only " + std::to_string(c.a) +
                  " step" + (c.a > 1 ? "s" : "") + ": use M" + std::to_string(kLeastMaster) +
                  " and more, and a lower v for a quieter track");
        return false;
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

    std::string name()
    {
        std::string n;
        for (; !r.done() && nameChar(r.peek()); r.next())
            if (n.size() < 40) n += char(r.peek());
        return n;
    }

    // A definition named after sign: 0 for none (c.a 0), else its index + 1
    // among names; what names the kind of definition for the messages.
    bool named(Cmd& c, Op op, const std::map<std::string, int, std::less<>>& names, char sign, const char* what)
    {
        c.op = op;
        if (r.peekOrEnd() == '0') {
            r.next();
            c.a = 0;
            return true;
        }
        const std::string n = name();
        const auto found = names.find(n);
        if (found != names.end()) {
            c.a = int32_t(found->second + 1);
            return true;
        }
        error(cx, c.line, c.col,
              n.empty() ? sign + std::string(" needs an ") + what + "'s name (" + sign + "0: none)"
                        : "unknown " + std::string(what) + " " + sign + n);
        return false;
    }

    // K5, K-12, K+7.
    bool transpose(Cmd& c)
    {
        c.op = Op::kTranspose;
        const int sign = r.peekOrEnd();
        if (sign == '+' || sign == '-') r.next();
        bool present;
        if (!number(cx, r, kTranspose, c.a, present, sign == '-')) return false;
        if (!present) error(cx, c.line, c.col, "transposition needs a number of semitones (-84 to 84)");
        return present;
    }

    // $NAME, then a transposition (+n, -n) and a length scale (*n, /n, *n/m).
    bool use(Cmd& c)
    {
        c.op = Op::kUse;
        const std::string n = name();
        const auto named = cx.macroNamed.find(n);
        const int found = named == cx.macroNamed.end() ? -1 : named->second;
        bool ok = true, present;
        c.b = 0;
        const int sign = r.peekOrEnd();
        if (sign == '+' || sign == '-') {
            r.next();
            ok = number(cx, r, kMacroShift, c.b, present, sign == '-');
            if (ok && !present) {
                error(cx, c.line, c.col, "a macro's transposition needs a number of semitones, as in $riff+5");
                ok = false;
            }
        }
        int32_t num = 1, den = 1;
        if (ok && r.peekOrEnd() == '*') {
            r.next();
            ok = required(cx, r, kScale, c.line, c.col, num);
        }
        if (ok && r.peekOrEnd() == '/') {
            r.next();
            ok = required(cx, r, kScale, c.line, c.col, den);
        }
        c.c = packScale(num, den);
        if (found < 0) {
            error(cx, c.line, c.col, n.empty() ? std::string("$ needs a macro's name") : "unknown macro $" + n);
            return false;
        }
        c.a = found;
        return ok;
    }

    bool loopPoint(Cmd& c)
    {
        c.op = Op::kLoop;
        if (kind != Kind::kTrack) {
            error(cx, c.line, c.col, "L inside a macro");
            return false;
        }
        if (!open.empty()) {
            error(cx, c.line, c.col, "L inside a repeat");
            return false;
        }
        if (loopLine) {
            error(cx, c.line, c.col,
                  "second L in " + trackName(t) + " (the first is at " + place(cx, loopLine, loopCol) + ")");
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
        if (!ok) cmds[open.back().at].op = Op::kNone;  // the count was wrong, the pair is dropped
        open.pop_back();
        return ok;
    }

    // [c d : e f]3: the last pass ends at the :, so what follows it is the
    // first ending and what follows the ] the second.
    bool ending(Cmd& c)
    {
        c.op = Op::kBreak;
        if (open.empty()) {
            error(cx, c.line, c.col, ": stands outside a repeat (it ends the last pass of one: [c d : e]2 f)");
            return false;
        }
        Open& o = open.back();
        if (o.breakLine) {
            error(cx, c.line, c.col,
                  "a second : in the repeat (the first is at " + place(cx, o.breakLine, o.breakCol) + ")");
            return false;
        }
        o.breakLine = c.line;
        o.breakCol = c.col;
        return true;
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
        if (drumLetter(ch)) return hit(ch, c);
        if (digit(ch)) return strayNumber(ch, c);
        switch (ch) {
        case 'r': c.op = Op::kRest; return length(cx, r, c, false);
        case '^': return tie(c);
        case 'l': c.op = Op::kLength; return length(cx, r, c, true);
        case 'v':
        case 'V': return volume(ch, c);
        case 'M': return master(c);
        case '>': c.op = Op::kUp; return true;
        case '<': c.op = Op::kDown; return true;
        case 'E': return envelope(c);
        case '%': return named(c, Op::kEnvelope, cx.envelopeNamed, '%', "envelope");  // %NAME, %0
        case '&': return named(c, Op::kArpeggio, cx.arpeggioNamed, '&', "arpeggio");  // &NAME, &0
        case '_': c.op = Op::kSlide; return length(cx, r, c, true);
        case 'K': return transpose(c);
        case '$': return use(c);
        case 'L': return loopPoint(c);
        case '|': c.op = Op::kBar; return true;
        case '[':
            c.op = Op::kOpen;
            open.push_back({cmds.size(), 0, 0});
            return true;
        case ':': return ending(c);
        case ']': return close(c);
        case '#':
            // Most likely a comment in another dialect: one error for the line.
            error(cx, c.line, c.col, "'#' is no command here: a comment starts with ';', a directive starts a line");
            r.skipLine();
            return false;
        default: return unknown(ch, c);
        }
    }

    void run()
    {
        while (!r.done()) {
            if (r.atMeter()) {
                const Seg& s = r.segs[r.seg];
                cmds.push_back(Cmd{Op::kMeter, 0, 0, s.line, s.col, s.meterNum, s.meterDen, 0});
                kept(cmds.back());
                ++r.seg;
                continue;
            }
            const int ch = r.peek();
            if (blank(ch)) {
                r.next();
                continue;
            }
            Cmd c{Op::kNone, 0, 0, r.line(), r.col(), 0, 0, 0};
            r.next();
            const bool ok = command(ch, c);
            dropped = !ok;
            if (ok) {
                cmds.push_back(c);
                kept(cmds.back());
            }
        }
        for (const Open& o : open) {
            Cmd& c = cmds[o.at];
            error(cx, c.line, c.col, "[ without ]");
            c.op = Op::kNone;
        }
    }
};

// A drum's commands: settings and one note, which sound at each hit.
void defineDrum(Ctx& cx, Drum& d)
{
    std::vector<Cmd> cmds;
    const std::vector<Seg> segs{d.body};
    Parser p{cx, Kind::kDrum, -1, cmds, Reader{segs}, {}};
    const size_t before = cx.faults.size();
    p.run();
    bool ok = cx.faults.size() == before;
    int octave = 4, notes = 0;
    for (const Cmd& c : cmds) {
        switch (c.op) {
        case Op::kTone: d.tone = c.a; break;
        case Op::kOctave: octave = c.a; break;
        case Op::kUp:
        case Op::kDown: octave += c.op == Op::kUp ? 1 : -1; break;
        case Op::kVolume: d.volume = c.a; break;
        case Op::kEnv:
            d.attack = uint32_t((int64_t(c.a) * ZEK_RATE * 2 + 1000) / 2000);
            d.release = uint32_t((int64_t(c.b) * ZEK_RATE * 2 + 1000) / 2000);
            break;
        case Op::kPitch: d.pdown = c.a ? uint32_t((2 * ZEK_RATE + c.a) / (2 * c.a)) - 1 : 0; break;
        case Op::kEnvelope: d.envelope = c.a; break;
        case Op::kNote:
            if (++notes == 2) {
                error(cx, c.line, c.col, std::string("a drum sounds one note: #drum ") + d.letter + " has a second");
                ok = false;
            }
            d.key = 12 * (octave - 1) + c.semi;
            d.divisor = c.a;
            d.dots = c.dots;
            if (d.key < 0 || d.key >= ZEK_KEYS) {
                error(cx, c.line, c.col, keyName(d.key) + " is out of range (o1 c to o8 c)");
                ok = false;
            }
            break;
        default:
            error(cx, c.line, c.col,
                  commandName(c) + " has no place in a drum, which takes @ o < > v E P % and one note");
            ok = false;
        }
    }
    if (ok && notes == 0) {
        error(cx, d.line, d.col, std::string("#drum ") + d.letter + " needs a note, as in #drum k @2 o2 c16");
        ok = false;
    }
    d.ok = ok;
}

// Each $NAME replaced by its macro's commands, between a kMacroIn and a
// kMacroOut, macros within macros too: without recursion, nested at most
// kMaxMacroDepth deep, and in time that grows with what it puts out, since
// every command looked at, a use refused included, counts towards the limit.
struct Expander {
    Ctx& cx;
    std::vector<Cmd>& out;
    uint64_t looked = 0;  // commands looked at

    struct Level {
        const std::vector<Cmd>* cmds;
        size_t next;
        int macro;  // -1 for the track's own commands
    };

    bool nested(const std::vector<Level>& levels, int macro) const
    {
        for (const Level& l : levels)
            if (l.macro == macro) return true;
        return false;
    }

    void from(const std::vector<Cmd>& cmds)
    {
        std::vector<Level> levels{{&cmds, 0, -1}};
        while (!levels.empty()) {
            Level& top = levels.back();
            if (top.next == top.cmds->size()) {
                if (top.macro >= 0) {
                    Cmd back = (*levels[levels.size() - 2].cmds)[levels[levels.size() - 2].next - 1];
                    back.op = Op::kMacroOut;
                    out.push_back(back);
                }
                levels.pop_back();
                continue;
            }
            const Cmd& c = (*top.cmds)[top.next++];
            // Where the music reaches c: the track's own command that leads there.
            const Cmd& reach = levels.size() > 1 ? (*levels[0].cmds)[levels[0].next - 1] : c;
            auto fault = [&](const std::string& message, ErrorKind kind = ErrorKind::kText) {
                errorReached(cx, c.line, c.col, message, reach.line, reach.col, kind);
            };
            if (++looked + out.size() > 2 * kMaxCommands) {
                fault("the piece plays more than " + std::to_string(kMaxCommands) + " commands", ErrorKind::kLimit);
                return;
            }
            if (c.op != Op::kUse) {
                out.push_back(c);
            } else if (nested(levels, c.a)) {
                fault("macro $" + cx.macros[size_t(c.a)].name + " uses itself");
            } else if (levels.size() > size_t(kMaxMacroDepth)) {
                fault("macros nested more than " + std::to_string(kMaxMacroDepth) + " deep: $" +
                      cx.macros[size_t(c.a)].name + " would be the " + std::to_string(levels.size()) + "th");
            } else {
                Cmd in = c;
                in.op = Op::kMacroIn;
                out.push_back(in);
                levels.push_back({&cx.macros[size_t(c.a)].cmds, 0, c.a});
            }
            if (out.size() > kMaxCommands) {
                fault("the piece plays more than " + std::to_string(kMaxCommands) + " commands", ErrorKind::kLimit);
                return;
            }
        }
    }
};

}  // namespace

void define(Ctx& cx)
{
    for (Drum& d : cx.drums) defineDrum(cx, d);  // first: a hit of a drum with errors says nothing more
    for (Macro& m : cx.macros) {
        const std::vector<Seg> segs{m.body};
        Parser p{cx, Kind::kMacro, -1, m.cmds, Reader{segs}, {}};
        p.run();
    }
}

void parse(Ctx& cx, int t)
{
    Track& tr = cx.tracks[t];
    Parser p{cx, Kind::kTrack, t, tr.cmds, Reader{tr.segs}, {}};
    p.run();
}

void expand(Ctx& cx, int t)
{
    std::vector<Cmd>& cmds = cx.tracks[t].cmds;
    bool uses = false;
    for (const Cmd& c : cmds) uses = uses || c.op == Op::kUse;
    if (uses) {
        std::vector<Cmd> out;
        Expander e{cx, out};
        e.from(cmds);
        cmds.swap(out);
    }
    // Each [ learns where its ] is; both come in pairs in every text read.
    std::vector<size_t> open;
    for (size_t i = 0; i < cmds.size(); ++i) {
        if (cmds[i].op == Op::kOpen) open.push_back(i);
        if (cmds[i].op == Op::kClose && !open.empty()) {
            cmds[open.back()].a = int32_t(i);
            open.pop_back();
        }
    }
}

}  // namespace zek::mml::internal
