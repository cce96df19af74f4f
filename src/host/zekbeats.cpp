// SPDX-License-Identifier: Zlib
// The next beat and the next bar from a score's beat map, on the game thread.
//
// An entry holds from its first beat, at the exact sample S = whole + num /
// den, to the next entry's first beat: beat j of it falls at S + j * B (B =
// bnum / bden samples) and sounds at that sample rounded, halves up, as the
// compiler rounds every onset; beat j opens a bar where (phase + j) is a
// multiple of the beats a bar holds. Past the loop's end the score replays
// its body, so a sample there is answered in the first pass and moved on by
// whole loops. The products need 128 bits (a sample below 2^33 times factors
// below 2^32), which 32-bit ARM has no type for: a pair of 64-bit halves.
#include "zekhost.h"
#include "zekhost_internal.h"

namespace {

struct Wide {
    uint64_t hi, lo;
};

Wide wide(uint64_t x) { return Wide{0, x}; }
Wide operator+(Wide a, Wide b) { return Wide{a.hi + b.hi + (a.lo + b.lo < a.lo), a.lo + b.lo}; }
Wide operator-(Wide a, Wide b) { return Wide{a.hi - b.hi - (a.lo < b.lo), a.lo - b.lo}; }
bool operator<=(Wide a, Wide b) { return a.hi != b.hi ? a.hi < b.hi : a.lo <= b.lo; }

// a * b, the product below 2^128.
Wide operator*(Wide a, uint64_t b)
{
    const uint64_t a0 = a.lo & 0xffffffffu, a1 = a.lo >> 32, b0 = b & 0xffffffffu, b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const uint64_t mid = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
    return Wide{a.hi * b + p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32), (p00 & 0xffffffffu) | (mid << 32)};
}

// n / d, d not 0: long division a bit at a time (the game thread's, a few calls a frame).
Wide operator/(Wide n, Wide d)
{
    Wide q{0, 0}, r{0, 0};
    for (int i = 127; i >= 0; --i) {
        const uint64_t bit = i >= 64 ? (n.hi >> (i - 64)) & 1 : (n.lo >> i) & 1;
        r = Wide{(r.hi << 1) | (r.lo >> 63), (r.lo << 1) | bit};
        if (d <= r) {
            r = r - d;
            if (i >= 64)
                q.hi |= uint64_t(1) << (i - 64);
            else
                q.lo |= uint64_t(1) << i;
        }
    }
    return q;
}

struct Entry {
    uint32_t whole, num, den;  // the first beat's sample, exact; num < den
    uint32_t bnum, bden;       // samples a beat lasts
    uint32_t beats, phase;     // beats in a bar, 1 to 255; where the first beat stands in its bar
};

struct Map {
    const _NOTE* notes;  // the score it came from; NULL: a free place
    uint32_t count;      // entries, 0: the score carries none
    uint32_t loopStart, loopLength;
    Entry entry[ZEK_BEATS_MAX];
};

Map maps[ZEK_BEATS_SCORES];
uint32_t nextPlace;  // the place the next new score takes, round the list

bool isMark(const _NOTE& n, uint8_t field) { return n.type == NOTE_NOP && n.op1 == ZEK_BEATS_MARK && n.op2 == field; }

// The records after the sets' record: the loop's two, then five for each
// entry. A map that does not hold together counts as none.
void read(const _NOTE* notes, Map& m)
{
    m.count = 0;
    m.loopStart = m.loopLength = 0;
    uint32_t i = notes[0].type == NOTE_NOP && notes[0].op1 == ZEK_TONES_MARK ? 1 : 0;
    if (!isMark(notes[i], 5) || !isMark(notes[i + 1], 6)) return;
    m.loopStart = notes[i].val;
    m.loopLength = notes[i + 1].val;
    i += 2;
    uint32_t count = 0;
    for (; count < ZEK_BEATS_MAX && isMark(notes[i], 0); ++count, i += 5) {
        for (uint8_t f = 1; f < 5; ++f)
            if (!isMark(notes[i + f], f)) return;
        Entry& e = m.entry[count];
        e = Entry{notes[i].val,     notes[i + 1].val, notes[i + 2].val, notes[i + 3].val,
                  notes[i + 4].val, notes[i].op3,     notes[i + 1].op3};
        if (e.den == 0 || e.num >= e.den || e.bnum == 0 || e.bden == 0 || e.beats == 0 || e.phase >= e.beats) return;
    }
    m.count = count;
}

const Map* find(const _NOTE* notes)
{
    for (const Map& m : maps)
        if (m.notes != nullptr && m.notes == notes) return &m;
    return nullptr;
}

// Where beat j of e sounds.
uint64_t onset(const Entry& e, uint64_t j)
{
    const Wide d = wide(uint64_t(e.den) * e.bden);
    const Wide t = wide(uint64_t(e.num) * e.bden) + wide(j) * e.bnum * e.den;
    return e.whole + ((t + t + d) / (d + d)).lo;
}

// The first beat of e that sounds at s or later.
uint64_t firstBeat(const Entry& e, uint64_t s)
{
    if (s <= e.whole) return 0;
    // S + j B + 1/2 >= s, times 2 den bden.
    const Wide need = wide(2 * (s - e.whole) - 1) * e.den;
    const Wide have = wide(2 * uint64_t(e.num));
    if (need <= have) return 0;
    const Wide over = (need - have) * e.bden, per = wide(2 * uint64_t(e.den)) * e.bnum;
    return ((over + per - wide(1)) / per).lo;
}

// The first beat (or bar) at s or later in the map's own time, without its loop.
uint64_t next(const Map& m, uint64_t s, bool bar)
{
    uint32_t k = 0;
    while (k + 1 < m.count && onset(m.entry[k + 1], 0) <= s) ++k;
    for (;; ++k) {
        const Entry& e = m.entry[k];
        uint64_t j = firstBeat(e, s);
        if (bar) j += (e.beats - (e.phase + j) % e.beats) % e.beats;
        const uint64_t at = onset(e, j);
        if (k + 1 == m.count || at < onset(m.entry[k + 1], 0)) return at;
    }
}

uint64_t answer(bool bar)
{
    const _NOTE* notes;
    uint64_t game, s;
    if (!zek_host_shown_score(&notes, &game, &s)) return 0;
    const Map* m = find(notes);
    if (m == nullptr || m->count == 0) return 0;
    const uint64_t end = uint64_t(m->loopStart) + m->loopLength;
    if (m->loopLength != 0 && s >= end) {
        s -= (s - m->loopStart) / m->loopLength * m->loopLength;
    }
    if (s >> 33 != 0) return 0;  // days past any map's end: a score that loops without saying so
    uint64_t at = next(*m, s, bar);
    if (m->loopLength != 0 && at >= end) at = end + next(*m, m->loopStart, bar) - m->loopStart;
    return game + (at - s);
}

}  // namespace

extern "C" {

void zek_beats_posted(const _NOTE* notes)
{
    if (notes == nullptr) return;
    Map* m = const_cast<Map*>(find(notes));
    if (m == nullptr) {
        m = &maps[nextPlace];
        nextPlace = (nextPlace + 1) % ZEK_BEATS_SCORES;
    }
    m->notes = notes;
    read(notes, *m);
}

void zek_beats_reset(void)
{
    for (Map& m : maps) m.notes = nullptr;
    nextPlace = 0;
}

uint64_t zek_host_next_beat(void) { return answer(false); }
uint64_t zek_host_next_bar(void) { return answer(true); }

}  // extern "C"
