// SPDX-License-Identifier: Zlib
// The recipe: its parameters, the reading of its text, the checks of its
// values. Plain C underneath (no allocation, no C++ runtime), so that a game
// in C can link it.
#include "sfx_internal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace zek::sfx {

namespace {

// What a parameter is to the caller, and what the parser alone needs. The rows of kParams are
// found by parameter number, so their order must be that of the ZEK_SFX_ constants.
struct Param {
    ZekSfxParam pub;
    const char* otherUnit;  // a second unit the text may use, or nullptr
    int otherScale;         // its size in powers of ten of the first: kHz and s are 3
};

// Values in hundredths of the unit.
const Param kParams[ZEK_SFX_PARAMS] = {
    {{"wave", "", 0, 4, ZEK_SFX_SQUARE, 0}, nullptr, 0},
    {{"frequency", "Hz", 1000, 1102500, 44000, 0}, "kHz", 3},
    {{"attack", "ms", 0, 1000000, 0, 1}, "s", 3},
    {{"sustain", "ms", 0, 1000000, 10000, 1}, "s", 3},
    {{"decay", "ms", 0, 1000000, 15000, 1}, "s", 3},
    {{"punch", "%", 0, 20000, 0, 0}, nullptr, 0},
    {{"volume", "dB", -6000, 0, -600, 0}, nullptr, 0},
    {{"slide", "st/s", -300000, 300000, 0, 0}, nullptr, 0},
    {{"slide_accel", "st/s2", -10000000, 10000000, 0, 0}, nullptr, 0},
    {{"min_frequency", "Hz", 0, 1102500, 0, 0}, "kHz", 3},
    {{"vibrato_depth", "st", 0, 1200, 0, 0}, nullptr, 0},
    {{"vibrato_rate", "Hz", 0, 10000, 600, 0}, nullptr, 0},
    {{"arpeggio", "st", -4800, 4800, 0, 0}, nullptr, 0},
    {{"arpeggio_time", "ms", 0, 3000000, 10000, 1}, "s", 3},
    {{"duty", "%", 100, 9900, 5000, 0}, nullptr, 0},
    {{"duty_sweep", "%/s", -100000, 100000, 0, 0}, nullptr, 0},
    {{"repeat", "ms", 0, 1000000, 0, 1}, "s", 3},
    {{"lowpass", "Hz", 0, 1000000, 0, 0}, "kHz", 3},
    {{"lowpass_sweep", "oct/s", -5000, 5000, 0, 0}, nullptr, 0},
    {{"resonance", "%", 0, 10000, 0, 0}, nullptr, 0},
    {{"highpass", "Hz", 0, 1000000, 0, 0}, "kHz", 3},
    {{"highpass_sweep", "oct/s", -5000, 5000, 0, 0}, nullptr, 0},
    {{"phaser_offset", "ms", 0, 4500, 0, 1}, "s", 3},
    {{"phaser_sweep", "ms/s", -10000, 10000, 0, 0}, nullptr, 0},
    {{"seed", "", 0, 4294967295, 0, 0}, nullptr, 0},
    {{"loop", "", 0, 1, 0, 0}, nullptr, 0},
    {{"sustain_level", "%", 0, 10000, 10000, 0}, nullptr, 0},
    {{"volume_of", "", 0, 1, ZEK_SFX_PEAK, 0}, nullptr, 0},
    {{"slide_hz", "Hz/s", -10000000, 10000000, 0, 0}, nullptr, 0},
    {{"slide_hz_accel", "Hz/s2", -10000000, 10000000, 0, 0}, nullptr, 0},
};

// The position of a word is the value stored for it: readValue writes the index found here, and
// waveName reads it back.
const char* const kWaves[] = {"square", "triangle", "saw", "sine", "noise"};
const char* const kSwitch[] = {"off", "on"};
const char* const kLevels[] = {"peak", "rms"};

// A choice between two words, and what its error says.
struct Choice {
    int index;
    const char* const* words;
    // Used as the format of fail(), so it must hold exactly one %s, for the quoted word.
    const char* message;
};
const Choice kChoices[] = {
    {ZEK_SFX_LOOP, kSwitch, "loop is on or off, not '%s'"},
    {ZEK_SFX_VOLUME_OF, kLevels, "volume_of is peak or rms, not '%s'"},
};

// Sixteen digits stay below 10^16, so the mantissa in readNumber cannot overflow 64 bits.
constexpr int kMaxDigits = 16;  // digits of a number, before and after the point
// Buffers for quote() hold kShown + 4 bytes: the 32 shown, the three dots and the closing zero.
constexpr int kShown = 32;      // bytes of a token quoted in a message

// The carriage return counts as space, so lines that end in CR LF read like the others.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }
// A semicolon starts a comment, so whatever follows it on the line is not read.
bool ends(char c) { return c == '\n' || c == ';'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The token is not zero-terminated, so the lengths are compared before the bytes. Case matters
// here, unlike in sameUnit.
bool sameWord(const char* a, size_t n, const char* word)
{
    return std::strlen(word) == n && std::memcmp(a, word, n) == 0;
}

// Ignores ASCII case, so "khz" is kHz. A null unit matches nothing, which lets readNumber pass
// otherUnit unchecked.
bool sameUnit(const char* a, size_t n, const char* unit)
{
    if (unit == nullptr || std::strlen(unit) != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (lower(a[i]) != lower(unit[i])) return false;
    return true;
}

// A token as a message quotes it: printable, cut short.
void quote(const char* p, size_t n, char* out)
{
    size_t k = 0;
    // Bytes above 0x7e become '?', whether char is signed or not: as a signed char they are
    // negative and fail the first test.
    for (; k < n && k < kShown; ++k) out[k] = p[k] >= 0x20 && p[k] < 0x7f ? p[k] : '?';
    if (n > kShown) std::memcpy(out + k, "...", 3), k += 3;
    out[k] = 0;
}

// The choices count in ones, the others in hundredths.
void formatValue(int index, int64_t value, char* out)
{
    if (index == ZEK_SFX_WAVE || index == ZEK_SFX_SEED || index == ZEK_SFX_LOOP || index == ZEK_SFX_VOLUME_OF)
        std::snprintf(out, 24, "%lld", (long long)value);
    else
        formatHundredths(value, out);
}

// Writes the limits for a message, as in "10 to 11025 Hz"; a parameter without a unit gets no
// trailing space.
void range(int index, char* out, size_t size)
{
    const ZekSfxParam& p = kParams[index].pub;
    char lo[24], hi[24];
    formatValue(index, p.min, lo);
    formatValue(index, p.max, hi);
    std::snprintf(out, size, "%s to %s%s%s", lo, hi, *p.unit ? " " : "", p.unit);
}

// A piece of the caller's text, not a copy and not zero-terminated. The column counts bytes from
// 1, and n is 0 where no word was found.
struct Token {
    const char* p;
    size_t n;
    int col;
};

// Reads one text into one recipe. The counts and given_ start empty and read() does not reset
// them, so a Reader serves for a single read. The recipe and the errors belong to the caller.
class Reader {
public:
    Reader(ZekSfxRecipe* recipe, ZekSfxError* errors, int max) : recipe_(recipe), errors_(errors), max_(max) {}

    int read(const char* text, size_t size);

private:
    struct Given {
        int line = 0;  // 0: not given
        int nameCol = 0;
        int valueCol = 0;
        // Set as soon as the name is accepted and cleared once the whole line has been read, so
        // that each early return leaves it set.
        bool bad = false;
    };

    void fail(int line, int col, const char* format, ...);
    void readLine(const char* p, const char* end);
    bool readValue(int index, const char*& p, const char* end);
    bool readNumber(int index, const Token& number, const char*& p, const char* end);
    void crossChecks();
    int col(const char* p) const { return int(p - lineStart_) + 1; }
    Token word(const char*& p, const char* end) const;

    ZekSfxRecipe* recipe_;
    ZekSfxError* errors_;
    int max_;
    // Counts the errors found, including those that did not fit in errors_, so it can exceed max_.
    int count_ = 0;
    int line_ = 0;
    // col() measures from here, so read() must set it before a line is read.
    const char* lineStart_ = nullptr;
    Given given_[ZEK_SFX_PARAMS];
};

// Errors go in the order of the text: those of the lines come in order, the
// cross checks' after them are put in their places.
void Reader::fail(int line, int col, const char* format, ...)
{
    int at = count_ < max_ ? count_ : max_;
    while (at > 0 && (errors_[at - 1].line > line || (errors_[at - 1].line == line && errors_[at - 1].col > col))) --at;
    ++count_;
    // The array is full of earlier errors, so this one is only counted. With a max_ of 0 this
    // return comes before errors_ is touched.
    if (at >= max_) return;
    // The last slot in use after the insertion. When the array was already full, its last error is
    // overwritten by the shift and dropped.
    const int last = (count_ < max_ ? count_ : max_) - 1;
    for (int i = last; i > at; --i) errors_[i] = errors_[i - 1];
    errors_[at].line = line;
    errors_[at].col = col;
    va_list args;
    va_start(args, format);
    std::vsnprintf(errors_[at].message, sizeof errors_[at].message, format, args);
    va_end(args);
}

// Skips spaces, then takes bytes up to a space, '=', ';' or the end, and leaves p there.
// "frequency=880" gives "frequency" with p on the '='.
Token Reader::word(const char*& p, const char* end) const
{
    while (p < end && isSpace(*p)) ++p;
    // The column is taken after the spaces are skipped, so an empty token still tells where the
    // scan stopped.
    Token t{p, 0, col(p)};
    while (p < end && !isSpace(*p) && !ends(*p) && *p != '=') ++p;
    t.n = size_t(p - t.p);
    return t;
}

int Reader::read(const char* text, size_t size)
{
    // Parameters that the text omits or gets wrong keep their defaults, so the recipe is complete
    // even when errors are returned.
    zek_sfx_defaults(recipe_);
    const char* end = text + size;
    const char* limit = size > ZEK_SFX_TEXT_MAX ? text + ZEK_SFX_TEXT_MAX : end;
    for (const char* p = text; p < limit;) {
        ++line_;
        lineStart_ = p;
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', size_t(limit - p)));
        if (eol == nullptr) eol = limit;
        readLine(p, eol);
        // Without a final newline p ends one past limit, and the loop's test stops there.
        p = eol + 1;
    }
    if (limit < end) {
        // The position of the first byte beyond the limit.
        const char* last = text;
        // The lines are counted afresh because line_ stays on the last line read: if the limit
        // falls just after a newline, the first byte beyond it belongs to the next line.
        int line = 1;
        for (const char* p = text; p < limit; ++p)
            if (*p == '\n') ++line, last = p + 1;
        fail(line, int(limit - last) + 1, "the recipe is longer than %d bytes", ZEK_SFX_TEXT_MAX);
    }
    // This waits for the whole text, since the values compared may be given in either order or
    // left at their defaults.
    crossChecks();
    return count_;
}

// Reads "name = value", perhaps with a comment after it. Each failure returns at once, so a line
// yields at most one error and the reading goes on with the next.
void Reader::readLine(const char* p, const char* end)
{
    const Token name = word(p, end);
    if (name.n == 0) {
        if (p < end && *p == '=') fail(line_, col(p), "expected a name before '='");
        return;  // blank, or only a comment
    }
    char shown[kShown + 4];
    quote(name.p, name.n, shown);
    int index = 0;
    while (index < ZEK_SFX_PARAMS && !sameWord(name.p, name.n, kParams[index].pub.name)) ++index;
    if (index == ZEK_SFX_PARAMS) return fail(line_, name.col, "unknown name '%s'", shown);
    Given& g = given_[index];
    // The first value stands; the repeated line is reported and its value is not read.
    if (g.line != 0) return fail(line_, name.col, "%s is given twice (first on line %d)", shown, g.line);
    g.line = line_;
    g.nameCol = name.col;
    g.bad = true;
    while (p < end && isSpace(*p)) ++p;
    if (p == end || *p != '=') return fail(line_, col(p), "expected '=' after %s", shown);
    ++p;
    while (p < end && isSpace(*p)) ++p;
    g.valueCol = col(p);
    if (p == end || ends(*p)) return fail(line_, col(p), "%s has no value", shown);
    if (!readValue(index, p, end)) return;
    const Token rest = word(p, end);
    // By now the value is stored, but g.bad stays set, so the cross checks are skipped.
    if (rest.n != 0 || (p < end && *p == '=')) {
        // word() stops before '=' and gives an empty token there, so a stray '=' is quoted as one
        // byte at its own column.
        const Token extra{rest.n ? rest.p : p, rest.n ? rest.n : 1, rest.n ? rest.col : col(p)};
        char what[kShown + 4];
        quote(extra.p, extra.n, what);
        return fail(line_, extra.col, "unexpected '%s' after the value of %s", what, shown);
    }
    g.bad = false;
}

// Stores the value and returns true, or reports one error and returns false. On success p is past
// the value and its unit, so that readLine can look for leftovers.
bool Reader::readValue(int index, const char*& p, const char* end)
{
    const char* name = kParams[index].pub.name;
    const Token value = word(p, end);
    char shown[kShown + 4];
    quote(value.p, value.n, shown);
    if (index == ZEK_SFX_WAVE) {
        for (int w = 0; w < 5; ++w) {
            if (sameWord(value.p, value.n, kWaves[w])) {
                recipe_->value[index] = w;
                return true;
            }
        }
        fail(line_, value.col, "unknown wave '%s': square, triangle, saw, sine or noise", shown);
        return false;
    }
    for (const Choice& c : kChoices) {
        if (index != c.index) continue;
        for (int w = 0; w < 2; ++w) {
            if (sameWord(value.p, value.n, c.words[w])) {
                recipe_->value[index] = w;
                return true;
            }
        }
        fail(line_, value.col, c.message, shown);
        return false;
    }
    if (index == ZEK_SFX_SEED) {
        int64_t seed = 0;
        // Ten digits at most keep the sum far within 64 bits; the test against the maximum then
        // catches 4294967296 and above. A sign or a point is refused as a non-digit.
        bool whole = value.n > 0 && value.n <= 10;
        for (size_t i = 0; whole && i < value.n; ++i) {
            whole = isDigit(value.p[i]);
            seed = seed * 10 + (value.p[i] - '0');
        }
        if (!whole || seed > kParams[index].pub.max) {
            fail(line_, value.col, "seed takes a whole number from 0 to 4294967295, not '%s'", shown);
            return false;
        }
        recipe_->value[index] = seed;
        return true;
    }
    // The number, then its unit: "880", "880 Hz", "0.88kHz".
    const char* q = value.p;
    const char* stop = value.p + value.n;
    if (q < stop && (*q == '+' || *q == '-')) ++q;
    int digits = 0;
    bool point = false;
    // Stops at the first byte that cannot belong to a number, a second point included: "0.88kHz"
    // stops at the k, and "1.2.3" leaves ".3" to be refused as a unit.
    for (; q < stop && (isDigit(*q) || (*q == '.' && !point)); ++q) {
        if (*q == '.')
            point = true;
        else
            ++digits;
    }
    if (digits == 0) {
        fail(line_, value.col, "%s takes a number, not '%s'", name, shown);
        return false;
    }
    if (digits > kMaxDigits) {
        fail(line_, value.col, "'%s' has more than %d digits", shown, kMaxDigits);
        return false;
    }
    // word() took the number and a unit joined to it as one token, so p goes back to just after
    // the number.
    p = q;
    return readNumber(index, Token{value.p, size_t(q - value.p), value.col}, p, end);
}

bool Reader::readNumber(int index, const Token& number, const char*& p, const char* end)
{
    const Param& param = kParams[index];
    const char* name = param.pub.name;
    // The unit: the rest of the token, or the next word.
    Token unit{p, 0, col(p)};
    if (p < end && !isSpace(*p) && !ends(*p) && *p != '=')
        unit = word(p, end);
    else {
        // Looks ahead on a copy, so p moves only if a word follows. Otherwise the empty unit keeps
        // the column right after the number, where a missing unit is reported.
        const char* look = p;
        const Token next = word(look, end);
        if (next.n != 0) unit = next, p = look;
    }
    int scale = 0;
    char units[48];
    if (param.otherUnit)
        std::snprintf(units, sizeof units, "%s or %s", param.pub.unit, param.otherUnit);
    else
        std::snprintf(units, sizeof units, "%s", param.pub.unit);
    if (unit.n != 0) {
        if (sameUnit(unit.p, unit.n, param.otherUnit))
            scale = param.otherScale;
        else if (!sameUnit(unit.p, unit.n, param.pub.unit)) {
            char shown[kShown + 4];
            quote(unit.p, unit.n, shown);
            fail(line_, unit.col, "'%s' is not a unit of %s: %s", shown, name, units);
            return false;
        }
    }
    // Mantissa and decimals, then hundredths of the first unit, rounded half
    // away from zero; a value too large to hold is simply out of range.
    int64_t mantissa = 0;
    int decimals = 0;
    bool point = false, negative = false, zero = true;
    for (size_t i = 0; i < number.n; ++i) {
        const char c = number.p[i];
        if (c == '-') negative = true;
        if (c == '.') point = true;
        if (!isDigit(c)) continue;
        mantissa = mantissa * 10 + (c - '0');
        zero = zero && c == '0';
        decimals += point;
    }
    // Zero is the same in ms and s, so "attack = 0" passes without a unit.
    if (unit.n == 0 && param.pub.needsUnit && !zero) {
        fail(line_, unit.col, "%s needs a unit: %s", name, units);
        return false;
    }
    // The power of ten from mantissa to hundredths. "0.88kHz" has mantissa 88, two decimals and
    // scale 3, so the exponent is 3 and the value 88000, which is 880 Hz.
    int exponent = 2 + scale - decimals;
    int64_t value = mantissa;
    // Stops at INT64_MAX instead of overflowing, and the range check below then refuses the value.
    for (; exponent > 0; --exponent) value = value > INT64_MAX / 10 ? INT64_MAX : value * 10;
    int64_t divisor = 1;
    for (; exponent < 0; ++exponent) divisor *= 10;
    // Rounds the magnitude before the sign goes on, hence away from zero: 12.345 has mantissa
    // 12345 and divisor 10, which gives 1235, or 12.35.
    value = (value + divisor / 2) / divisor;
    if (negative) value = -value;
    if (value < param.pub.min || value > param.pub.max) {
        char shown[kShown + 4], typed[kShown + 4], limits[64];
        quote(number.p, number.n, shown);
        // Where no unit was typed, the first unit is shown, since the number was read in it.
        quote(unit.n ? unit.p : param.pub.unit, unit.n ? unit.n : std::strlen(param.pub.unit), typed);
        range(index, limits, sizeof limits);
        fail(line_, number.col, "%s %s %s is out of range: %s", name, shown, typed, limits);
        return false;
    }
    recipe_->value[index] = value;
    return true;
}

void Reader::crossChecks()
{
    for (const Given& g : given_)
        if (g.bad) return;  // the values these checks compare may be wrong
    ZekSfxError error;
    int blamed = 0;
    if (crossCheck(*recipe_, &error, &blamed) == 0) return;
    if (blamed == ZEK_SFX_DECAY) {
        // The effect has no length: blame the last of the times given.
        const int times[] = {ZEK_SFX_ATTACK, ZEK_SFX_SUSTAIN, ZEK_SFX_DECAY};
        for (int t : times) {
            const Given& g = given_[t];
            const Given& b = given_[blamed];
            if (g.line > b.line || (g.line == b.line && g.valueCol > b.valueCol)) blamed = t;
        }
    }
    const Given& g = given_[blamed];
    fail(g.line ? g.line : 1, g.line ? g.valueCol : 1, "%s", error.message);
}

}  // namespace

void formatHundredths(int64_t value, char* out)
{
    // The sign is written apart from the digits, because the whole part of -0.25 is 0 and would
    // lose it.
    const char* sign = value < 0 ? "-" : "";
    // Negated as unsigned, so that even the lowest int64_t has a magnitude.
    const uint64_t v = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    const unsigned cents = unsigned(v % 100);
    if (cents == 0)
        std::snprintf(out, 24, "%s%llu", sign, (unsigned long long)(v / 100));
    else if (cents % 10 == 0)
        std::snprintf(out, 24, "%s%llu.%u", sign, (unsigned long long)(v / 100), cents / 10);
    else
        std::snprintf(out, 24, "%s%llu.%02u", sign, (unsigned long long)(v / 100), cents);
}

// A value out of range reads as "square" rather than past the end of the table.
const char* waveName(int64_t wave) { return kWaves[wave >= 0 && wave < 5 ? wave : 0]; }

const char* switchName(int64_t on) { return kSwitch[on != 0]; }

const char* levelName(int64_t of) { return kLevels[of != 0]; }

// At 22050 samples a second a hundredth of a millisecond is 0.2205 samples, so 10000 (100 ms)
// gives 2205. Adding 5000, half the divisor, rounds times of 0 or more.
int64_t samplesOf(int64_t hundredthsMs) { return (hundredthsMs * 2205 + 5000) / 10000; }

int64_t held(int index, int64_t value)
{
    const ZekSfxParam& p = kParams[index].pub;
    return value < p.min ? p.min : value > p.max ? p.max : value;
}

// Returns 1 at the first fault, with the message written and *blamed set. On 0 the message and
// *blamed are left as they were.
int crossCheck(const ZekSfxRecipe& r, ZekSfxError* error, int* blamed)
{
    const int64_t* v = r.value;
    char a[24], b[24];
    error->line = 0;
    error->col = 0;
    // A min_frequency of 0 means none and passes; one equal to the frequency is a fault.
    if (v[ZEK_SFX_MIN_FREQUENCY] > 0 && v[ZEK_SFX_MIN_FREQUENCY] >= v[ZEK_SFX_FREQUENCY]) {
        formatHundredths(v[ZEK_SFX_MIN_FREQUENCY], a);
        formatHundredths(v[ZEK_SFX_FREQUENCY], b);
        std::snprintf(error->message, sizeof error->message, "min_frequency %s Hz is not below frequency %s Hz", a, b);
        *blamed = ZEK_SFX_MIN_FREQUENCY;
        return 1;
    }
    // Each time is rounded by itself, as in zek_sfx_length, so the two agree on what is empty:
    // 0.02 ms rounds to 0 samples, 0.03 ms to 1.
    if (samplesOf(v[ZEK_SFX_ATTACK]) + samplesOf(v[ZEK_SFX_SUSTAIN]) + samplesOf(v[ZEK_SFX_DECAY]) == 0) {
        std::snprintf(error->message, sizeof error->message,
                      "the effect is empty: attack, sustain and decay add up to less than a sample");
        *blamed = ZEK_SFX_DECAY;
        return 1;
    }
    return 0;
}

}  // namespace zek::sfx

using namespace zek::sfx;

// The pointer leads into the constant table, so it stays valid and must not be freed. An index out
// of range gives nullptr, which can end a caller's loop.
extern "C" const ZekSfxParam* zek_sfx_param(int index)
{
    return index >= 0 && index < ZEK_SFX_PARAMS ? &kParams[index].pub : nullptr;
}

extern "C" void zek_sfx_defaults(ZekSfxRecipe* recipe)
{
    for (int i = 0; i < ZEK_SFX_PARAMS; ++i) recipe->value[i] = kParams[i].pub.initial;
}

// Returns the number of errors found, 0 for a good text, which may be more than the max stored.
// The text is measured by size and needs no closing zero.
extern "C" int zek_sfx_parse(const char* text, size_t size, ZekSfxRecipe* recipe, ZekSfxError* errors, int max)
{
    Reader reader(recipe, errors, max < 0 ? 0 : max);
    return reader.read(text, size);
}

// Checks a recipe however it was made, and returns 1 with the first fault or 0. The ranges come
// first because crossCheck expects values within them.
extern "C" int zek_sfx_check(const ZekSfxRecipe* recipe, ZekSfxError* error)
{
    for (int i = 0; i < ZEK_SFX_PARAMS; ++i) {
        const int64_t v = recipe->value[i];
        if (v != held(i, v)) {
            char shown[24], limits[64];
            formatValue(i, v, shown);
            range(i, limits, sizeof limits);
            // There is no text to point into, so the position is 0.
            error->line = 0;
            error->col = 0;
            const ZekSfxParam& p = kParams[i].pub;
            std::snprintf(error->message, sizeof error->message, "%s %s%s%s is out of range: %s", p.name, shown,
                          *p.unit ? " " : "", p.unit, limits);
            return 1;
        }
    }
    int blamed = 0;
    return crossCheck(*recipe, error, &blamed);
}
