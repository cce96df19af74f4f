// SPDX-License-Identifier: Zlib
// The tone table sets. The engine reads a waveform of L entries two
// entries per output sample, so one cycle of L entries sounds at 44100 / L Hz.
// A whole number of entries per cycle would put the high keys far out of tune
// (key 84 would need 10.5), so a waveform holds m cycles in L entries, with m
// chosen to bring m x 44100 / L within a third of a cent of the key.
// Each waveform is built from its harmonics below 10 kHz only, which keeps the
// square and the sawtooth from folding back into audible whistles at 22050 Hz.
//
// The noise set holds a shift register's bits, each held for as many samples
// as the key's rate asks, laid out so that the engine's two-entry stride
// plays them one after the other.
//
// The waveforms are computed into static storage with nothing but C
// arithmetic: no heap, no math library, no C++ runtime, so that a C game
// links this as it is, and every platform builds the same tables.
#include "zektones.h"

namespace {

// How each key's waveform is laid out: m cycles in L entries (the first m
// from 1 to 255 that lands within 0.3 cent of equal temperament with key 45
// at 440 Hz, else the closest), and the harmonics below 10 kHz that it sums.
struct Fit {
    int cycles;     // m
    int length;     // L
    int harmonics;  // of the key's frequency, below 10 kHz (at least 1)
};

constexpr Fit kFits[ZEK_KEYS] = {
    {2, 2697, 305}, {1, 1273, 288}, {2, 2403, 272}, {1, 1134, 257}, {3, 3211, 242}, {3, 3031, 229}, {2, 1907, 216},
    {1, 900, 204},  {2, 1699, 192}, {4, 3207, 181}, {4, 3027, 171}, {3, 2143, 161}, {3, 2023, 152}, {2, 1273, 144},
    {3, 1802, 136}, {1, 567, 128},  {5, 2676, 121}, {5, 2526, 114}, {4, 1907, 108}, {1, 450, 102},  {4, 1699, 96},
    {7, 2806, 90},  {5, 1892, 85},  {5, 1786, 80},  {6, 2023, 76},  {4, 1273, 72},  {3, 901, 68},   {2, 567, 64},
    {5, 1338, 60},  {5, 1263, 57},  {5, 1192, 54},  {1, 225, 51},   {5, 1062, 48},  {7, 1403, 45},  {5, 946, 42},
    {5, 893, 40},   {7, 1180, 38},  {8, 1273, 36},  {6, 901, 34},   {4, 567, 32},   {5, 669, 30},   {7, 884, 28},
    {5, 596, 27},   {2, 225, 25},   {5, 531, 24},   {9, 902, 22},   {5, 473, 21},   {7, 625, 20},   {7, 590, 19},
    {9, 716, 18},   {11, 826, 17},  {8, 567, 16},   {9, 602, 15},   {7, 442, 14},   {5, 298, 13},   {4, 225, 12},
    {10, 531, 12},  {9, 451, 11},   {10, 473, 10},  {14, 625, 10},  {7, 295, 9},    {9, 358, 9},    {11, 413, 8},
    {16, 567, 8},   {9, 301, 7},    {7, 221, 7},    {5, 149, 6},    {8, 225, 6},    {11, 292, 6},   {17, 426, 5},
    {17, 402, 5},   {25, 558, 5},   {14, 295, 4},   {9, 179, 4},    {13, 244, 4},   {25, 443, 4},   {18, 301, 3},
    {14, 221, 3},   {10, 149, 3},   {16, 225, 3},   {11, 146, 3},   {17, 213, 2},   {17, 201, 2},   {25, 279, 2},
    {15, 158, 2},
};

constexpr int longest()
{
    int n = 0;
    for (const Fit& f : kFits) n = f.length > n ? f.length : n;
    return n;
}

constexpr int entriesPerSet()
{
    int n = 0;
    for (const Fit& f : kFits) n += f.length + 1;  // the length, then the entries
    return n;
}

constexpr double kPi = 3.14159265358979323846;

// sin(t) = t (1 - t^2/(2 3) (1 - t^2/(4 5) (1 - ...))) and cos(t) = 1 - t^2/(1 2)
// (1 - t^2/(3 4) (...)) for |t| <= pi / 4, to within an ulp: the nesting
// from its innermost factor k (k - 1) out.
double nested(double t2, int k)
{
    double s = 0.0;
    for (; k > 1; k -= 2) s = (1.0 - s) * t2 / (k * (k - 1));
    return s;
}

double sinSmall(double t) { return t * (1.0 - nested(t * t, 19)); }
double cosSmall(double t) { return 1.0 - nested(t * t, 18); }

// sin(2 pi num / den), for 0 <= num and 0 < den: the quadrant is found in
// integers, so only an angle of at most pi / 4 meets the series.
double sineTurn(long num, long den)
{
    const long n = num % den;
    const long quadrant = 4 * n / den;
    const long rest = 4 * n - quadrant * den;  // the angle in the quadrant is pi/2 x rest / den
    const bool low = 2 * rest <= den;
    const double t = kPi / 2 * double(low ? rest : den - rest) / double(den);
    const double s = low ? sinSmall(t) : cosSmall(t);  // the sine in the quadrant
    const double c = low ? cosSmall(t) : sinSmall(t);  // and its cosine
    switch (quadrant) {
    case 0: return s;
    case 1: return c;
    case 2: return -s;
    default: return -c;
    }
}

double magnitude(double v) { return v < 0 ? -v : v; }

// Nearest integer, halves away from zero.
long nearest(double v)
{
    const long whole = long(v);  // towards zero
    const double rest = v - double(whole);
    return rest >= 0.5 ? whole + 1 : rest <= -0.5 ? whole - 1 : whole;
}

// Harmonic h of a pulse that is high for duty 1 / parts of its cycle, from
// the cycle's start: 2 (1 - cos(2 pi h / parts)) / (pi h) as a sine and
// 2 sin(2 pi h / parts) / (pi h) as a cosine.
double pulse(int parts, int h, bool cosine)
{
    return 2.0 * (cosine ? sineTurn(h, parts) : 1.0 - sineTurn(h * 4 + parts, 4L * parts)) / (kPi * h);
}

// Amplitude of harmonic h of each set's shape: as a sine, or as a cosine.
double harmonic(int set, int h, bool cosine)
{
    if (set == 4 || set == 5) return pulse(set == 4 ? 8 : 4, h, cosine);  // pulses of 12.5 % and 25 %
    if (cosine) return 0.0;
    switch (set) {
    case 0:  // square: odd harmonics, 1/h
        return h % 2 ? 4.0 / (kPi * h) : 0.0;
    case 1:  // triangle: odd harmonics, 1/h^2, alternating sign
        return h % 2 ? (h % 4 == 1 ? 1.0 : -1.0) * 8.0 / (kPi * kPi * h * h) : 0.0;
    case 2:  // sawtooth: every harmonic, 1/h
        return (h % 2 ? 2.0 : -2.0) / (kPi * h);
    default:  // soft: a sine with a touch of the octave and the twelfth
        return h == 1 ? 1.0 : h == 2 ? 0.2 : h == 3 ? 0.06 : 0.0;
    }
}

// Scratch of the build: one cycle of the sine and of the cosine, and the
// sum, in L entries; the harmonics that sound, with their amplitudes (as a
// sine, and for a pulse as a cosine), in rising order.
double sine[longest()];
double cosine[longest()];
double wave[longest()];
double amplitude[longest()];
double cosAmplitude[longest()];
int number[longest()];

// Entry i of harmonic h is sin(2 pi h m i / L): entry (h m i) mod L of the
// one-cycle sine table. Each entry's sum takes the harmonics in rising order.
// When they rise by one gap, the table's index moves by one amount from one
// to the next, found once for the entry; else each harmonic steps through
// the entries in turn.
void sumHarmonics(int L, int cycles, int count, int entries)
{
    const int gap = count > 1 ? number[1] - number[0] : 0;
    bool even = true;
    for (int k = 2; k < count; ++k) even = even && number[k] - number[k - 1] == gap;
    if (!even) {
        for (int i = 0; i < entries; ++i) wave[i] = 0.0;
        for (int k = 0; k < count; ++k) {
            const long step = long(number[k]) * cycles % L;
            long at = 0;
            for (int i = 0; i < entries; ++i) {
                wave[i] += amplitude[k] * sine[at];
                at += step;
                if (at >= L) at -= L;
            }
        }
        return;
    }
    // The first harmonic's index and the step, entry by entry: each moves by
    // a fixed amount modulo L.
    const long firstMove = long(number[0]) * cycles % L, stepMove = long(gap) * cycles % L;
    long start = 0, step = 0;
    for (int i = 0; i < entries; ++i, start += firstMove, step += stepMove) {
        if (start >= L) start -= L;
        if (step >= L) step -= L;
        long at = start;
        double sum = 0.0;
        for (int k = 0; k < count; ++k) {
            sum += amplitude[k] * sine[at];
            at += step;
            if (at >= L) at -= L;
        }
        wave[i] = sum;
    }
}

// A pulse: harmonics 1 to count, each a sine and a cosine, summed entry by
// entry in rising order. A harmonic that is 0 both ways adds a zero, which
// changes no sum but the sign of one that is 0. Harmonic h's index at entry
// L - i is minus its index at entry i: where the tables are exactly odd and
// even about 0 (paired), its terms there are -p + q for p + q at entry i, and
// both entries come of one pass.
void sumPulse(int L, int cycles, int count, bool paired)
{
    const int entries = paired ? L / 2 + 1 : L;
    const long move = long(cycles) % L;
    long step = 0;
    for (int i = 0; i < entries; ++i, step += move) {
        if (step >= L) step -= L;
        long at = step;
        double sum = 0.0, mirror = 0.0;
        for (int k = 0; k < count; ++k) {
            const double p = amplitude[k] * sine[at], q = cosAmplitude[k] * cosine[at];
            sum += p + q;
            mirror += -p + q;
            at += step;
            if (at >= L) at -= L;
        }
        wave[i] = sum;
        if (paired && i != 0 && L - i != i) wave[L - i] = mirror;
    }
}

// Whether sine[L - j] is exactly -sine[j] and cosine[L - j] exactly
// cosine[j] for every j.
bool paired(int L)
{
    for (int j = 1; j < L; ++j)
        if (sine[L - j] != -sine[j] || cosine[L - j] != cosine[j]) return false;
    return true;
}

// Writes the waveform of set and fit to out: L, then L samples.
void buildWave(int set, const Fit& fit, int16_t* out)
{
    const int L = fit.length;
    const bool cosines = set == 4 || set == 5;
    // sineTurn(L - j, L) is exactly -sineTurn(j, L) unless 8 divides L (where
    // one angle meets the series from both sides): then entry L - i of a
    // waveform of sines alone is exactly minus entry i too, and only the
    // first halves are computed. A pulse's cosines break that symmetry.
    const int half = L % 8 != 0 ? L / 2 + 1 : L;
    for (int j = 0; j < half; ++j) sine[j] = sineTurn(j, L);
    for (int j = half; j < L; ++j) sine[j] = -sine[L - j];
    if (cosines)
        for (int j = 0; j < L; ++j) cosine[j] = sineTurn(4L * j + L, 4L * L);
    const int top = fit.harmonics;
    int count = 0;
    for (int h = 1; h <= top; ++h) {
        // Lanczos sigma tames the overshoot that cutting the series off leaves.
        const double x = kPi * h / (top + 1);
        const double sigma = h == 1 ? 1.0 : sineTurn(h, 2L * (top + 1)) / x;
        const double a = harmonic(set, h, false) * sigma, b = cosines ? harmonic(set, h, true) * sigma : 0.0;
        if (a == 0.0 && b == 0.0 && !cosines) continue;
        amplitude[count] = a;
        cosAmplitude[count] = b;
        number[count++] = h;
    }
    if (cosines) {
        sumPulse(L, fit.cycles, count, paired(L));
    } else {
        sumHarmonics(L, fit.cycles, count, half);
        for (int i = half; i < L; ++i) wave[i] = -wave[L - i];
    }
    double peak = 0.0;
    for (int i = 0; i < L; ++i) peak = magnitude(wave[i]) > peak ? magnitude(wave[i]) : peak;
    out[0] = int16_t(L);
    for (int i = 0; i < L; ++i) out[i + 1] = int16_t(nearest(wave[i] * ZEK_TONE_PEAK / peak));
}

// 2^(-i/12) in 16.16 fixed point: the noise's rate a semitone at a time.
constexpr uint32_t kSemitoneDown[12] = {65536, 61858, 58386, 55109, 52016, 49097,
                                        46341, 43740, 41285, 38968, 36781, 34716};

// Writes key's noise to out: L, then L samples. Output sample n is entry
// 2n mod L, so entry e holds sample e (L + 1) / 2 mod L. The register's
// feedback is its bits 0 and 1 (a sequence of 32767 steps), or for the short,
// metallic noise bits 0 and 6 (a sequence of 93 steps from this start).
void buildNoise(int key, bool metallic, int16_t* out)
{
    const uint32_t tap = metallic ? 6 : 1;
    constexpr uint32_t L = ZEK_NOISE_LENGTH;
    static_assert(L % 2 == 1 && L <= 32767, "the stride must visit every entry");
    const uint32_t below = uint32_t(ZEK_KEYS - 1 - key);
    const uint32_t rate = kSemitoneDown[below % 12] >> (below / 12);  // register steps a sample, 16.16
    uint32_t reg = 1;                                                 // 15 bits, never all 0
    uint32_t steps = 0;
    out[0] = int16_t(L);
    for (uint32_t n = 0; n < L; ++n) {
        for (const uint32_t due = uint32_t((uint64_t(n) * rate) >> 16); steps < due; ++steps)
            reg = (reg >> 1) | (((reg ^ (reg >> tap)) & 1) << 14);
        out[1 + (n * 2) % L] = int16_t(reg & 1 ? ZEK_TONE_PEAK : -ZEK_TONE_PEAK);
    }
}

constexpr int kNoiseEntries = ZEK_KEYS * (ZEK_NOISE_LENGTH + 1);
constexpr int kWaveSets = 6;  // sets 1 to 4, 6 and 7 (pulses), built from harmonics
int16_t waveforms[kWaveSets][entriesPerSet()];
int16_t noise[2][kNoiseEntries];          // sets 5 and 8
int16_t* waves[ZEK_TONE_SETS][ZEK_KEYS];  // each set's waveforms
bool made[ZEK_TONE_SETS];
bool anyMade = false;

// Set is 0-based: shapes 0 to 3 are sets 1 to 4, shapes 4 and 5 the pulses,
// sets 6 and 7; sets 5 and 8 are the noises. Storage that a set never
// writes stays untouched zero pages.
void build(int set)
{
    if (set == 4 || set == 7) {
        int16_t* const at = noise[set == 7];
        for (int key = 0; key < ZEK_KEYS; ++key) {
            waves[set][key] = at + key * (ZEK_NOISE_LENGTH + 1);
            buildNoise(key, set == 7, waves[set][key]);
        }
    } else {
        const int shape = set < 4 ? set : set - 1;
        int16_t* at = waveforms[shape];
        for (int key = 0; key < ZEK_KEYS; ++key) {
            buildWave(shape, kFits[key], at);
            waves[set][key] = at;
            at += kFits[key].length + 1;
        }
    }
    made[set] = true;
    anyMade = true;
}

}  // namespace

extern "C" {

void zek_tones_fill(void)
{
    for (uint8_t set = 1; set <= ZEK_TONE_SETS; ++set) zek_tones_fill_set(set);
    const uint8_t first[4] = {1, 2, 3, 4};
    zek_tones_use(first);
}

bool zek_tones_fill_set(uint8_t set)
{
    if (set < 1 || set > ZEK_TONE_SETS) return false;
    if (made[set - 1]) return true;
    build(set - 1);
    // The first four are where a score that names no sets plays, as after
    // zek_tones_fill: an entry still empty points at the set made. One that
    // holds a table (a score's named set, the game's own) is left alone, so
    // that nothing the audio side reads changes under it.
    int16_t** tables[4] = {TONE1, TONE2, TONE3, TONE4};
    if (set <= 4)
        for (int key = 0; key < ZEK_KEYS; ++key)
            if (tables[set - 1][key] == nullptr) tables[set - 1][key] = waves[set - 1][key];
    return true;
}

bool zek_tones_ready(const _NOTE* notes)
{
    uint8_t sets[4] = {1, 2, 3, 4};
    if (zek_tones_named(notes, sets) || anyMade) {
        for (uint8_t set : sets)
            if (!made[set - 1]) return false;
        return true;
    }
    return zek_tones_made();  // no set made: the game's own tables, if it pointed any
}

bool zek_tones_made(void)
{
    if (anyMade) return true;
    // Without the sets nothing but the game writes the tables, so reading them here races with nothing.
    int16_t* const* const tables[4] = {TONE1, TONE2, TONE3, TONE4};
    for (int16_t* const* table : tables)
        for (int key = 0; key < ZEK_KEYS; ++key)
            if (table[key] != nullptr) return true;
    return false;
}

bool zek_tones_use(const uint8_t sets[4])
{
    for (int k = 0; k < 4; ++k)
        if (sets[k] < 1 || sets[k] > ZEK_TONE_SETS || !made[sets[k] - 1]) return false;
    int16_t** tables[4] = {TONE1, TONE2, TONE3, TONE4};
    for (int k = 0; k < 4; ++k)
        for (int key = 0; key < ZEK_KEYS; ++key) tables[k][key] = waves[sets[k] - 1][key];
    return true;
}

bool zek_tones_named(const _NOTE* notes, uint8_t sets[4])
{
    if (notes == nullptr) return false;
    const _NOTE& n = notes[0];
    if (n.type != NOTE_NOP || n.op1 != ZEK_TONES_MARK || n.op2 != 0 || n.op3 != 0) return false;
    uint8_t named[4];
    for (int k = 0; k < 4; ++k) {
        named[k] = uint8_t(n.val >> (8 * k));
        if (named[k] < 1 || named[k] > ZEK_TONE_SETS) return false;
    }
    for (int k = 0; k < 4; ++k) sets[k] = named[k];
    return true;
}

}  // extern "C"
