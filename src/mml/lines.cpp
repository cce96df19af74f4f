// SPDX-License-Identifier: Zlib
// Pass 1: the text's lines shared out to the tracks, its # lines read. A track
// line names its tracks (A to F) and gives each of them the rest of the line,
// comment cut off. A # line is a directive: a definition (#macro, #drum, #env,
// #arp, #tones, #volume, #key), a time signature that each track meets where the line stands
// (#meter), or a file whose lines stand in for it (#include).
#include "mml_internal.h"

#include <algorithm>
#include <cmath>

namespace zek::mml::internal {

namespace {

// Splits the score text into lines, hands each track the pieces it plays, and gathers the
// definitions and song-wide settings in Ctx. Each line goes to trackLine or to directive, and an
// include reads its file through the same text method before the outer file goes on, so lines are
// met in the order they would have if pasted in. A Cursor walks one line byte by byte. A bad line
// files an error and reading goes on with the next, so one run can report many. The segments are
// views, so the texts must outlive them.
constexpr int kMaxDepth = 16;          // files included within each other
constexpr size_t kMaxName = 32;        // bytes of a macro's or an envelope's name
constexpr size_t kMaxLevels = 256;     // levels of an envelope
constexpr size_t kMaxPath = 4096;      // bytes of an included file's name
constexpr int32_t kMaxStepMs = 10000;  // an envelope's step

const char kDirectives[] = "#tones, #meter, #beats, #volume, #key, #macro, #drum, #env, #arp, #include";

// One line being read: the text (comment cut off) and where it stands.
struct Cursor {
    std::string_view s;
    size_t at;
    int line;

    // Columns count bytes from 1, so a tab or a byte of a longer character is one column.
    int col() const { return int(at) + 1; }
    bool done() const { return at >= s.size(); }
    // The cast keeps bytes from 0x80 up positive, so none of them can be mistaken for the -1 that
    // marks the end.
    int peek() const { return done() ? -1 : (unsigned char)s[at]; }
    void skipBlank()
    {
        while (!done() && blank(peek())) ++at;
    }
    std::string_view word()
    {
        // Stops at once, and moves nothing, when the next byte cannot be in a name. A caller that
        // loops over words must step on by itself then.
        const size_t from = at;
        while (!done() && nameChar(peek())) ++at;
        return s.substr(from, at - from);
    }
    // A number, clamped at 2^40; false when there are no digits.
    bool number(int64_t& v)
    {
        const size_t from = at;
        v = 0;
        // Clamping after each digit keeps the next multiplication far inside 64 bits, however many
        // digits follow. All of them are still consumed, and the callers' range checks refuse the
        // clamped value.
        for (; !done() && digit(peek()); ++at) v = std::min<int64_t>(v * 10 + (peek() - '0'), int64_t(1) << 40);
        return at > from;
    }
    // The rest of the line from here, blank space skipped.
    Seg rest()
    {
        // The column is taken after the blanks, so that errors found in this text later point into
        // the original line.
        skipBlank();
        return Seg{s.substr(at), line, col()};
    }
};

// Text from the input as a message shows it: printable, \xNN for any other
// byte, cut at limit bytes.
std::string shown(std::string_view s, size_t limit = 40)
{
    std::string out;
    for (const char ch : s.substr(0, limit)) {
        // Unsigned, because a negative char would index outside the hex digits below. Byte 0xE9
        // comes out as \xe9.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7f) {
            out += char(c);
        } else {
            const char hex[] = "0123456789abcdef";
            out += std::string("\\x") + hex[c >> 4] + hex[c & 15];
        }
    }
    return s.size() > limit ? out + "..." : out;
}

std::string quoted(std::string_view s) { return "'" + shown(s) + "'"; }

// The folder of a path, with its slash ("" for none).
std::string folder(const std::string& path) { return path.substr(0, path.find_last_of('/') + 1); }

// A path with its "." and "dir/.." parts taken out, for telling a file that
// includes itself.
std::string tidy(const std::string& path)
{
    // Works on the text alone and asks nothing of the file system: "a/./b/../c.mml" becomes
    // "a/c.mml".
    std::vector<std::string> parts;
    const bool absolute = !path.empty() && path[0] == '/';
    size_t from = 0;
    while (from <= path.size()) {
        size_t to = path.find('/', from);
        if (to == std::string::npos) to = path.size();
        const std::string part = path.substr(from, to - from);
        if (part == "..") {
            // A ".." takes back the part before it unless that is itself a "..", so "../../x"
            // keeps both. With nothing to take back it stays in a relative path and is dropped at
            // the root of an absolute one.
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        from = to + 1;
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
    return out;
}

struct Sharer {
    Ctx& cx;
    // A stack: include pushes a file before reading it and pops it after, so it holds just the
    // chain that leads to the current line.
    std::vector<std::string> including;  // the files being read, outermost first, normalized
    // Relative names in an #include are resolved against this file, so text puts the outer value
    // back before it returns.
    int reading = 0;                     // the file being read (its index in Ctx::paths)

    void text(std::string_view text, int file);
    void trackLine(std::string_view s, int line);
    void directive(std::string_view whole, Cursor& c);
    void tones(Cursor& c, int col);
    void meter(Cursor& c, int col);
    void beats(Cursor& c, int col);
    bool once(const char* what, int line, int col, int& firstLine, int& firstCol);
    void volume(Cursor& c, int col);
    void key(Cursor& c, int col);
    template <typename Definition>
    bool newName(Cursor& c, const std::vector<Definition>& defined,
                 const std::map<std::string, int, std::less<>>& named, const char* what, const char* usage,
                 std::string& name, int& at);
    void macro(Cursor& c);
    void drum(Cursor& c);
    bool step(Cursor& c, const char* usage, Time& samples);
    void envelope(Cursor& c);
    void arpeggio(Cursor& c);
    void include(std::string_view whole, Cursor& c, int col);
};

void Sharer::text(std::string_view text, int file)
{
    // One more than the newlines, which matches the loop below: "a\n" counts as two lines, the
    // second empty, and an empty text as one.
    const int lines = 1 + int(std::count(text.begin(), text.end(), '\n'));
    const int first = cx.nextLine;
    cx.files.push_back({first, lines, file});
    // The whole file's numbers are taken before its first line is read. If a file of 10 lines
    // starts at number n, a file it includes starts at n + 10, wherever the #include stands.
    cx.nextLine += lines;
    cx.lineOrder.resize(size_t(cx.nextLine));
    const int outer = reading;
    reading = file;
    int line = first;
    for (size_t start = 0; start <= text.size(); ++line) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view whole = text.substr(start, end - start);
        start = end + 1;
        cx.lineOrder[size_t(line)] = cx.linesRead++;  // an included file's lines come where it is included
        const std::string_view s = whole.substr(0, whole.find(';'));
        Cursor c{s, 0, line};
        c.skipBlank();
        if (c.done()) continue;  // blank or comment only
        if (c.peek() == '#')
            directive(whole, c);
        else
            trackLine(s, line);
    }
    reading = outer;
}

void Sharer::trackLine(std::string_view s, int line)
{
    size_t at = 0;
    while (at < s.size() && blank((unsigned char)s[at])) ++at;
    bool named[kTracks] = {};
    bool any = false, ok = true;
    for (; at < s.size() && s[at] >= 'A' && s[at] <= 'F'; ++at) {
        const int t = s[at] - 'A';
        // The scan goes on after a repeated letter, so "AABB" reports both repeats. The line is
        // dropped only after that, further down.
        if (named[t]) {
            error(cx, line, int(at) + 1, trackName(t) + " is named twice");
            ok = false;
        }
        named[t] = any = true;
    }
    if (!any) {
        error(cx, line, int(at) + 1, "a line must start with track letters A to F, or # for a directive");
        return;
    }
    // Refuses a command written straight after the letters, as in "Ac4".
    if (at < s.size() && !blank((unsigned char)s[at])) {
        error(cx, line, int(at) + 1, "track letters must be followed by blank space");
        return;
    }
    if (!ok) return;
    // The named tracks share one view of the line. It starts right after the letters, and its
    // column makes later errors point into the full line.
    for (int t = 0; t < kTracks; ++t)
        if (named[t]) cx.tracks[t].segs.push_back({s.substr(at), line, int(at) + 1});
}

void Sharer::directive(std::string_view whole, Cursor& c)
{
    // Errors about the directive as a whole go to the '#', those about one of its values to the
    // value.
    const int col = c.col();
    ++c.at;
    const std::string_view word = c.word();
    if (word.empty()) {
        error(cx, c.line, col, std::string("'#' starts a directive (") + kDirectives + "); a comment starts with ';'");
        return;
    }
    // The name of an #include may follow at once, as in #include"a.mml", because its quote cannot
    // be part of the word.
    if (!c.done() && !blank(c.peek()) && !(word == "include" && c.peek() == '"')) {
        error(cx, c.line, c.col(), "#" + std::string(word) + " must be followed by blank space");
        return;
    }
    if (word == "tones")
        tones(c, col);
    else if (word == "meter")
        meter(c, col);
    else if (word == "beats")
        beats(c, col);
    else if (word == "volume")
        volume(c, col);
    else if (word == "key")
        key(c, col);
    else if (word == "macro")
        macro(c);
    else if (word == "drum")
        drum(c);
    else if (word == "env")
        envelope(c);
    else if (word == "arp")
        arpeggio(c);
    else if (word == "include")
        include(whole, c, col);
    else
        error(cx, c.line, col,
              "unknown directive #" + std::string(word.substr(0, 40)) + " (the directives are " + kDirectives +
                  "; a comment starts with ';')");
}

// "square, triangle, ...": the names #tones takes.
std::string toneSetNames()
{
    std::string out;
    for (const char* n : kToneSets) out += std::string(out.empty() ? "" : ", ") + n;
    return out;
}

// #tones square triangle saw noise: the sets of @1 to @4.
void Sharer::tones(Cursor& c, int col)
{
    // 0 means none yet. The place is stored only when a #tones is accepted, so a faulty one does
    // not turn a later good one into a second.
    if (cx.tonesLine) {
        error(cx, c.line, col, "second #tones (the first is at " + place(cx, cx.tonesLine, cx.tonesCol) + ")");
        return;
    }
    uint8_t sets[4];
    int n = 0;
    bool ok = true;
    for (c.skipBlank(); !c.done(); c.skipBlank()) {
        const int at = c.col();
        std::string_view name = c.word();
        // A byte that cannot be in a name is taken as a token of its own. Without this step the
        // loop would stay on it for ever.
        if (name.empty()) name = c.s.substr(c.at++, 1);
        // Counted from 1, so that 0 can mean unknown.
        int set = 0;
        for (int k = 0; k < int(std::size(kToneSets)); ++k)
            if (name == kToneSets[k]) set = k + 1;
        if (!set) {
            error(cx, c.line, at, "unknown tone set " + quoted(name) + " (" + toneSetNames() + ")");
            ok = false;
        } else if (n < 4) {
            // Names past the fourth are counted but not stored: they must not run past the array,
            // and the count is what raises the error below.
            sets[n] = uint8_t(set);
        }
        ++n;
    }
    if (ok && n != 4)
        error(cx, c.line, col, "#tones names the tone sets of @1 to @4, all four: #tones square triangle saw noise");
    if (!ok || n != 4) return;
    std::copy(sets, sets + 4, cx.tones);
    cx.tonesLine = c.line;
    cx.tonesCol = col;
}

// #meter 3/4: every track meets it where it stands.
void Sharer::meter(Cursor& c, int col)
{
    c.skipBlank();
    int64_t num = 0, den = 0;
    // No blank may stand around the slash: in "3 / 4" the byte after the number is not '/', so the
    // line is refused.
    bool ok = c.number(num) && c.peek() == '/';
    if (ok) ++c.at;
    ok = ok && c.number(den);
    c.skipBlank();
    if (!ok || !c.done()) {
        error(cx, c.line, col, "#meter takes a time signature: #meter 3/4");
        return;
    }
    // Also catches the clamped value of an overlong number, so the casts to int below keep their
    // value.
    if (num < 1 || num > 255 || den < 1 || den > 192) {
        error(cx, c.line, col,
              "#meter " + std::to_string(num) + "/" + std::to_string(den) +
                  " is out of range (1 to 255 notes of 1 to 192)");
        return;
    }
    // An empty segment that carries only the signature. It is queued among each track's pieces of
    // text, so a track meets it between the lines written before it and those after.
    for (Track& t : cx.tracks) t.segs.push_back(Seg{{}, c.line, col, int(num), int(den)});
}

// #beats: the score carries its tempo and metre for the host (beats.cpp).
void Sharer::beats(Cursor& c, int col)
{
    c.skipBlank();
    if (!c.done()) {
        error(cx, c.line, c.col(), "#beats takes nothing after it: #beats");
        return;
    }
    // Repeating #beats is allowed and changes nothing. The first place is kept, and mapBeats puts
    // its errors there; compile.cpp runs mapBeats only when it is set.
    if (cx.beatsLine == 0) {
        cx.beatsLine = c.line;
        cx.beatsCol = col;
    }
}

// A directive the song takes once: false, with an error, on its second line.
bool Sharer::once(const char* what, int line, int col, int& firstLine, int& firstCol)
{
    // Callers check their values first and call this last, so a refused line does not count as the
    // first.
    if (firstLine) {
        error(cx, line, col,
              std::string("second ") + what + " (the first is at " + place(cx, firstLine, firstCol) + ")");
        return false;
    }
    firstLine = line;
    firstCol = col;
    return true;
}

// #volume -6 dB: every level the channels play, scaled. The gain is kept as
// a fraction of kUnitGain, so that each level is exact integer arithmetic
// from there.
void Sharer::volume(Cursor& c, int col)
{
    c.skipBlank();
    // The sign is held apart from the number, since in "-0.5" the whole part is 0 and could not
    // carry it.
    const bool minus = c.peek() == '-';
    if (minus || c.peek() == '+') ++c.at;
    int64_t units = 0, tenths = 0;
    bool ok = c.number(units);
    if (ok && c.peek() == '.') {
        ++c.at;
        // Just one digit is read after the point. In "-6.25 dB" the 5 is left over, does not match
        // the unit, and the line is refused.
        ok = digit(c.peek());
        if (ok) tenths = c.peek() - '0', ++c.at;
    }
    c.skipBlank();
    ok = ok && c.word() == "dB";
    c.skipBlank();
    if (!ok || !c.done()) {
        error(cx, c.line, col, "#volume takes a gain in dB, to a tenth: #volume -6 dB");
        return;
    }
    // Tenths of a dB as one integer: -6.5 gives -(60 + 5) = -65. The limits are compared in tenths
    // too, so a value a tenth past them is refused.
    const int64_t db10 = (minus ? -1 : 1) * (units * 10 + tenths);
    if (db10 < kMinVolumeDb * 10 || db10 > kMaxVolumeDb * 10) {
        error(cx, c.line, col,
              "#volume " + std::string(minus ? "-" : "") + std::to_string(units) + "." + std::to_string(tenths) +
                  " dB is out of range (" + std::to_string(kMinVolumeDb) + " to +" + std::to_string(kMaxVolumeDb) +
                  " dB)");
        return;
    }
    if (!once("#volume", c.line, col, cx.volumeLine, cx.volumeCol)) return;
    // db10 / 200 is dB / 20, the exponent of an amplitude ratio. For -6 dB that is 10 to the -0.3,
    // about 0.501, so the gain is about half of kUnitGain.
    cx.gain = std::llround(double(kUnitGain) * std::pow(10.0, double(db10) / 200.0));
}

// #key d, #key f+m, #key b- minor: the key signature, fifths from C major's.
void Sharer::key(Cursor& c, int col)
{
    static const int kLetterFifths[7] = {3, 5, 0, 2, 4, -1, 1};  // a b c d e f g in a major key
    c.skipBlank();
    const size_t from = c.at;
    const int letter = c.peek();
    bool ok = letter >= 'a' && letter <= 'g';
    // A sharp adds 7 fifths, a flat takes 7 off, and minor takes off 3 more. f+m is -1 + 7 - 3 = 3
    // sharps; b- minor is 5 - 7 - 3 = -5, five flats.
    int fifths = ok ? kLetterFifths[letter - 'a'] : 0;
    if (ok) ++c.at;
    if (ok && (c.peek() == '+' || c.peek() == '#'))
        fifths += 7, ++c.at;
    else if (ok && c.peek() == '-')
        fifths -= 7, ++c.at;
    bool minor = false;
    // Written against the note, only m is taken: "dm" passes and "dminor" does not.
    if (ok && !c.done() && !blank(c.peek())) {
        const std::string_view mode = c.word();
        ok = mode == "m";
        minor = ok;
    }
    c.skipBlank();
    if (ok && !c.done()) {
        const std::string_view mode = c.word();
        // Refuses a second mode after an attached m, as in "dm minor". For an unknown word minor
        // comes out true below, but ok is false then and the line ends in the error.
        ok = !minor && (mode == "m" || mode == "major" || mode == "minor");
        minor = mode != "major";
        c.skipBlank();
    }
    if (!ok || !c.done()) {
        error(cx, c.line, col, "#key takes a key: a note c to b, + or -, then m or minor for a minor key: #key f+m");
        return;
    }
    if (minor) fifths -= 3;
    // g+ major comes to 1 + 7 = 8 and is refused, while a- major, the same pitch, is 3 - 7 = -4.
    if (fifths < -7 || fifths > 7) {
        error(cx, c.line, col,
              "#key " + shown(c.s.substr(from, c.s.find_last_not_of(" \t\r") + 1 - from)) +
                  " has more than seven sharps or flats: write it the other way (g+ as a-)");
        return;
    }
    if (!once("#key", c.line, col, cx.keyLine, cx.keyCol)) return;
    cx.key = KeySignature{fifths, minor, true};
}

// The name a definition starts with: a name (nameStart, then nameChar, at most
// kMaxName bytes) that what (of defined) has not yet. Else an error, usage
// saying what the directive takes, and false.
template <typename Definition>
bool Sharer::newName(Cursor& c, const std::vector<Definition>& defined,
                     const std::map<std::string, int, std::less<>>& named, const char* what, const char* usage,
                     std::string& name, int& at)
{
    c.skipBlank();
    // Handed back to the caller, who stores it as the definition's column for later messages.
    at = c.col();
    name = std::string(c.word());
    if (name.empty() || !nameStart((unsigned char)name[0]) || name.size() > kMaxName ||
        (!c.done() && !blank(c.peek()))) {
        error(cx, c.line, at, usage);
        return false;
    }
    // The map gives an index into defined, so a caller must add to both together and in the same
    // order.
    const auto first = named.find(name);
    if (first != named.end()) {
        const Definition& d = defined[size_t(first->second)];
        error(cx, c.line, at,
              std::string(what) + " " + name + " is defined twice (the first is at " + place(cx, d.line, d.col) + ")");
        return false;
    }
    return true;
}

void Sharer::macro(Cursor& c)
{
    std::string name;
    int at;
    if (!newName(c, cx.macros, cx.macroNamed, "macro",
                 "#macro takes a name (a letter, then letters, digits or _, at most 32) and its commands: "
                 "#macro riff l8 c e g",
                 name, at))
        return;
    // Taken before the push_back, the size is the index the new macro is about to get.
    cx.macroNamed.emplace(name, int(cx.macros.size()));
    cx.macros.push_back(Macro{name, c.line, at, c.rest(), {}, false});
}

void Sharer::drum(Cursor& c)
{
    c.skipBlank();
    const int at = c.col();
    const int letter = c.peek();
    // At the end of the line this steps past the end. The test for letter < 0 must return before
    // c.rest(), whose substr would throw from there.
    ++c.at;
    if (letter < 0 || (!c.done() && !blank(c.peek()))) {
        error(cx, c.line, at,
              std::string("#drum takes a letter (one of ") + kDrumLettersShown +
                  ") and how it sounds: #drum k @2 o2 c16 v8 P700");
        return;
    }
    if (!drumLetter(letter)) {
        error(cx, c.line, at,
              "drum letter " + quoted(std::string(1, char(letter))) +
                  " is taken by a note or a command (drums are one of " + kDrumLettersShown + ")");
        return;
    }
    for (const Drum& d : cx.drums)
        if (d.letter == letter) {
            error(cx, c.line, at,
                  std::string("drum ") + char(letter) + " is defined twice (the first is at " +
                      place(cx, d.line, d.col) + ")");
            return;
        }
    Drum d;
    d.letter = char(letter);
    d.line = c.line;
    d.col = at;
    d.body = c.rest();
    cx.drums.push_back(d);
}

// A step in milliseconds, 1 to kMaxStepMs, as samples; else the error usage.
bool Sharer::step(Cursor& c, const char* usage, Time& samples)
{
    c.skipBlank();
    const int msCol = c.col();
    int64_t ms = 0;
    if (!c.number(ms) || ms < 1 || ms > kMaxStepMs || (!c.done() && !blank(c.peek()))) {
        error(cx, c.line, msCol, usage);
        return false;
    }
    bool ok = true;
    // Kept as an exact fraction of samples, so that an envelope or arpeggio of many steps need not
    // add up a rounding error.
    samples = normal(0, uint64_t(ms) * ZEK_RATE, 1000, ok);
    return true;
}

// #env NAME MS levels [looped levels] / release levels
void Sharer::envelope(Cursor& c)
{
    std::string name;
    int at;
    if (!newName(c, cx.envelopes, cx.envelopeNamed, "envelope",
                 "#env takes a name, the milliseconds of a step and the levels in percent: #env pluck 20 100 70 50 / "
                 "20 0",
                 name, at))
        return;
    Envelope e;
    e.name = name;
    e.line = c.line;
    e.col = at;
    if (!step(c, "an envelope's step is 1 to 10000 milliseconds: #env pluck 20 100 70 50 / 20 0", e.step)) return;
    bool ok = true;
    bool released = false, closed = false;
    // The index in held where the loop starts, -1 for no loop. It is never reset, which is how a
    // second [ is refused.
    int open = -1, openCol = 0;
    for (c.skipBlank(); !c.done() && ok; c.skipBlank()) {
        const int tokenCol = c.col();
        // Chosen again for each token, because a '/' sends the levels after it to the release.
        std::vector<uint8_t>& levels = released ? e.release : e.held;
        int64_t level;
        if (c.number(level)) {
            if (level > 100) {
                error(cx, c.line, tokenCol, "level " + std::to_string(level) + " is out of range (0 to 100 percent)");
                ok = false;
            } else if (closed && !released) {
                error(cx, c.line, tokenCol, "a level after ] would never play: the loop repeats until the key-off");
                ok = false;
            } else if (levels.size() == kMaxLevels) {
                error(cx, c.line, tokenCol, "more than 256 levels");
                ok = false;
            }
            levels.push_back(uint8_t(level));
            continue;
        }
        const int ch = c.peek();
        ++c.at;
        if (ch == '[' && !released && open < 0) {
            open = int(e.held.size());
            openCol = tokenCol;
        } else if (ch == ']' && !released && open >= 0 && !closed) {
            // Nothing was added since the [, so there would be no level to repeat.
            if (open == int(e.held.size())) {
                error(cx, c.line, tokenCol, "an empty loop");
                ok = false;
            }
            closed = true;
        } else if (ch == '/' && !released) {
            released = true;
        } else {
            error(cx, c.line, tokenCol,
                  std::string("unexpected ") + quoted(std::string(1, char(ch))) +
                      " in an envelope (levels, one [ ] loop of the held part, / before the release)");
            ok = false;
        }
    }
    // Also catches a loop left open at the '/', since a ] after it is refused.
    if (ok && open >= 0 && !closed) {
        error(cx, c.line, openCol, "[ without ]");
        ok = false;
    }
    // The held part must have a level, but the release may be empty.
    if (ok && e.held.empty()) {
        error(cx, c.line, at, "an envelope needs a level to hold");
        ok = false;
    }
    if (!ok) return;
    e.loop = open;
    if (open >= 0) {
        // The loop runs to the end of held, so no end index is needed. For "100 [70 50]" open is
        // 1, and the loop has minimum 50, maximum 70 and sum 120.
        const auto from = e.held.begin() + open;
        e.loopMin = *std::min_element(from, e.held.end());
        e.loopMax = *std::max_element(from, e.held.end());
        for (auto l = from; l != e.held.end(); ++l) e.loopSum += *l;
    }
    // The name is copied into the map before the envelope is moved away on the next line.
    cx.envelopeNamed.emplace(e.name, int(cx.envelopes.size()));
    cx.envelopes.push_back(std::move(e));
}

// #arp NAME MS offsets: #arp major 30 0 4 7
void Sharer::arpeggio(Cursor& c)
{
    std::string name;
    int at;
    const char* usage =
        "#arp takes a name, the milliseconds of a step and the offsets in semitones: #arp major 30 0 4 7";
    if (!newName(c, cx.arpeggios, cx.arpeggioNamed, "arpeggio", usage, name, at)) return;
    Arpeggio a{name, c.line, at, {}, {}};
    if (!step(c, "an arpeggio's step is 1 to 10000 milliseconds: #arp major 30 0 4 7", a.step)) return;
    for (c.skipBlank(); !c.done(); c.skipBlank()) {
        const int tokenCol = c.col();
        // The sign is read here because number takes digits only. That leaves offset without a
        // sign, so the single test against 84 covers both directions, and the result fits an
        // int8_t.
        const bool negative = c.peek() == '-';
        if (negative || c.peek() == '+') ++c.at;
        int64_t offset;
        if (!c.number(offset) || (!c.done() && !blank(c.peek()))) {
            error(cx, c.line, tokenCol, "an arpeggio's offsets are semitones, as in #arp minor 30 0 3 7 12 or -12");
            return;
        }
        if (offset > 84) {
            error(cx, c.line, tokenCol,
                  "offset " + std::string(negative ? "-" : "") + std::to_string(offset) +
                      " is out of range (-84 to 84)");
            return;
        }
        // Tested before the push, so 256 offsets pass and the next one is refused.
        if (a.keys.size() == kMaxLevels) {
            error(cx, c.line, tokenCol, "more than 256 offsets");
            return;
        }
        a.keys.push_back(int8_t(negative ? -offset : offset));
    }
    if (a.keys.empty()) {
        error(cx, c.line, at, usage);
        return;
    }
    cx.arpeggioNamed.emplace(a.name, int(cx.arpeggios.size()));
    cx.arpeggios.push_back(std::move(a));
}

// #include "drums.mml": its lines stand where this one does.
void Sharer::include(std::string_view whole, Cursor& c, int col)
{
    Cursor q{whole, c.at, c.line};  // the name may hold a ';'
    q.skipBlank();
    const size_t close = q.peek() == '"' ? whole.find('"', q.at + 1) : std::string_view::npos;
    // The test for npos comes first because the two after it calculate with close. Refusing an
    // empty name here also makes name[0] valid further down.
    if (close == std::string_view::npos || close == q.at + 1 || close - q.at - 1 > kMaxPath) {
        error(cx, c.line, q.col(), "#include takes a file name in double quotes: #include \"drums.mml\"");
        return;
    }
    const std::string name(whole.substr(q.at + 1, close - q.at - 1));
    q.at = close + 1;
    // The search for a comment starts at the closing quote, so a ';' inside the name does not cut
    // the line.
    q.s = whole.substr(0, whole.find(';', close));
    q.skipBlank();
    if (!q.done()) {
        error(cx, c.line, q.col(), "nothing may follow the file name of an #include but a comment");
        return;
    }
    // compile passes the address of its reader, so the pointer can be set while the function
    // behind it is empty. Both are tested.
    if (!cx.read || !*cx.read) {
        error(cx, c.line, col, "#include cannot read files here");
        return;
    }
    // Relative to the file that holds the #include, not to the main one: "lib/d.mml" named in
    // "songs/a.mml" is "songs/lib/d.mml", and "k.mml" named there is "songs/lib/k.mml".
    const std::string path = name[0] == '/' ? name : folder(cx.paths[size_t(reading)]) + name;
    const std::string key = tidy(path);
    // Only the files still open are compared, so including the same file twice, one after the
    // other, is allowed.
    if (std::find(including.begin(), including.end(), key) != including.end()) {
        error(cx, c.line, col,
              "\"" + shown(name) + "\" is being read already: the files include each other in a circle");
        return;
    }
    // The list holds the main file too, so 17 entries mean 16 includes are open and one more is
    // refused.
    if (int(including.size()) > kMaxDepth) {
        error(cx, c.line, col, "includes nested more than 16 deep");
        return;
    }
    std::string text, why;
    if (!(*cx.read)(path, text, why)) {
        error(cx, c.line, col, "cannot include \"" + shown(name) + "\": " + shown(why, 200));
        return;
    }
    // The min keeps the subtraction from wrapping round when bytes is already past the limit; the
    // room left is then 0. A file included twice counts twice.
    if (text.size() > kMaxText - std::min(cx.bytes, kMaxText)) {
        error(cx, c.line, col, "the text and the files it includes go on past 1 MiB");
        return;
    }
    cx.bytes += text.size();
    // The segments and definitions keep views into this text, so it moves into Ctx before it is
    // read. Left in the local string, it would be gone when include returns.
    cx.texts.push_back(std::move(text));
    cx.paths.push_back(path);
    including.push_back(key);
    this->text(cx.texts.back(), int(cx.paths.size()) - 1);
    including.pop_back();
}

}  // namespace

bool drumLetter(int c)
{
    // Stops at the terminating zero without comparing it, so c == 0 is not taken for a drum
    // letter.
    for (const char* l = kDrumLetters; *l; ++l)
        if (c == *l) return true;
    return false;
}

void shareLines(Ctx& cx, std::string_view text)
{
    // Needs cx.paths[0] set by the caller. The main file opens the chain, so a file that includes
    // it again is refused as a circle.
    Sharer s{cx, {tidy(cx.paths[0])}};
    // The main text counts toward the limit that include checks for all the texts together.
    cx.bytes = text.size();
    s.text(text, 0);
}

}  // namespace zek::mml::internal
