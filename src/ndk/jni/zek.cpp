// SPDX-License-Identifier: Zlib
// The zek sound engine: one call of zekbuf() fills one audio buffer with the
// playing sound-effect slots and the six tone channels of the score player.
//
// The output equals, clamp by clamp, the plain per-sample algorithm: clear the
// buffer, add slots 0..255 one after the other, then step the six channels
// sample by sample with the score and the master fade. It is computed with
// less work per sample:
//  - the loops over samples are kernels (kernels.h), one set per
//    architecture: SSE2 on x86, NEON on ARM, and the plain C++ twin that
//    says what they compute and runs everywhere else (or with ZEK_PLAIN);
//  - the effect stage mixes up to eight playing slots (sixteen on arm64,
//    twelve on x86-64: kMixBlock) in one pass over the buffer: each output
//    sample is loaded once, gets the slots' additions in slot order, each
//    clamped at once, and is stored once;
//  - the tone stage renders a channel in stretches over which nothing but
//    the waveform position moves: no score step, fade step, pitch-down step
//    or end of an attack or release falls inside one, so gains and phase are
//    worked out once per stretch. The samples go eight at a time: with one
//    gain for all eight where the envelope level holds, else with the levels
//    of an attack or release moved on lane by lane; in 16-bit lanes where the
//    waveform's largest sample shows that every contribution fits them, and
//    in 32-bit lanes with a saturating narrow where it may not. Channels are
//    rendered one after the other over a stretch; each output sample still
//    gets its additions in channel order, each clamped at once.
//
// Changing it safely. tests/support/ref.cpp writes the literal algorithm out,
// one step per line; it is the yardstick, and a change of what the engine
// computes is made there first. The differential suites in tests/diff
// (diff_shipped on this target's kernels, diff_plain on the plain twin) and
// the fuzz targets fuzz_engine and fuzz_engine_plain render random host
// states, scores and the benchmark workloads through both and require the
// same bytes, hook calls and final state. Run them natively and in the ARM
// stages (scripts/test arm arm64, under qemu), where the NEON kernels run.
// bench/count.sh tells what a change costs on each architecture, in
// instructions per sample; the bench and ARM stages hold those counts
// against bench/budget.tsv, and a change that lowers them lowers the budget.
//
// Everything but zekbuf() has internal linkage.
#include "zemint.h"

#include "kernels.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr int kChannels = ZEK_CHANNELS;
constexpr int kTableSize = ZEK_KEYS;

// A jump cycle without a wait would otherwise never end a step and hang the
// audio thread; a step that would apply one more event than this parks.
constexpr uint32_t kMaxEventsPerStep = 65536;

// ---- effect stage -----------------------------------------------------------

// Slots whose mixes wait to be done together: every slot mixes from the
// buffer's first sample on, so slots that mix as many samples cover the same
// ones, and kern::mixBlock gives each of those samples their additions in
// slot order, each clamped at once, while it loads and stores it once.
struct Block {
    const uint8_t* src[kMixBlock];
    size_t count;
    size_t n;  // samples, the same for all
};

void flush(Block& b, uint8_t* buf)
{
    if (b.count != 0) kern::mixBlock(buf, b.src, b.count, b.n);
    b.count = 0;
}

void add(Block& b, uint8_t* buf, const uint8_t* src, size_t n)
{
    if (b.count == kMixBlock || (b.count != 0 && b.n != n)) flush(b, buf);
    b.src[b.count++] = src;
    b.n = n;
}

// A slot that is not idle. Every change of its position or state goes
// through the host's hooks, and pos is read back after each one. Its mix may
// wait in the block past its eff_pos call, but not past an eff_flag call: a
// host may take an effect's data back once it hears that the effect ended.
void playSlot(_EFF* e, uint16_t flag, uint8_t* buf, size_t size, Block& block)
{
    if (flag > 1) {
        flush(block, buf);
        eff_pos(e, 0);
        eff_flag(e, 1);
    }
    const uint32_t pos = e->pos;
    const uint32_t esize = e->size;
    const uint8_t* dat = e->dat;
    if (dat == nullptr) {
        eff_pos(e, pos);
        flush(block, buf);
        eff_flag(e, 0);
        return;
    }
    // A pos beyond size leaves nothing to mix; the slot simply ends. Whole
    // samples only: an odd byte count leaves its last byte alone.
    const uint32_t left = esize > pos ? esize - pos : 0;
    const uint32_t cs = size < left ? static_cast<uint32_t>(size) : left;
    if (cs > 1) add(block, buf, dat + pos, cs / 2);  // dat + pos only when it lies within dat
    eff_pos(e, pos + cs);
    if (e->size <= e->pos) {
        flush(block, buf);
        eff_flag(e, 0);
    }
}

void effectStage(uint8_t* buf, size_t size)
{
    Block block;
    block.count = 0;
    block.n = 0;
    // Most slots are idle: that path is one test and the hook call.
    for (_EFF* e = _eff; e != _eff + ZEK_SLOTS; ++e) {
        const uint16_t flag = e->flag;
        if (flag == 0)
            eff_pos(e, 0);
        else
            playSlot(e, flag, buf, size, block);
    }
    flush(block, buf);
}

// ---- score sequencer --------------------------------------------------------

int16_t* const* toneTable(uint8_t t)
{
    switch (t) {
    case 0: return TONE1;
    case 1: return TONE2;
    case 2: return TONE3;
    default: return TONE4;
    }
}

void setNote(uint8_t cn, uint8_t t, uint8_t n) { _psg.ch[cn].tone = toneTable(t)[n % kTableSize]; }

uint32_t nextIndex(int32_t i)
{
    // nidx is signed; stepping past its top must wrap, not overflow.
    return static_cast<uint32_t>(i) + 1u;
}

bool isChannelEvent(uint8_t type)
{
    switch (type) {
    case NOTE_ENV1:
    case NOTE_ENV2:
    case NOTE_VOL:
    case NOTE_KEYON:
    case NOTE_KEYOFF:
    case NOTE_PDOWN: return true;
    default: return false;
    }
}

// One score step: applies the events up to the next wait and returns that
// wait, or 0 when the score is parked (end mark, undefined event, a channel
// outside the six, or too many events without a wait).
uint32_t getNextNote()
{
    uint32_t applied = 0;
    for (;;) {
        const _NOTE& n = _psg.notes[_psg.nidx];
        const uint8_t type = n.type;
        const uint32_t val = n.val;

        if (type == NOTE_WAIT) {
            if (val == 0) return 0;
            _psg.nidx = static_cast<int32_t>(nextIndex(_psg.nidx));
            return val;
        }
        if (type == 0 || type > NOTE_NOP) return 0;
        if (isChannelEvent(type) && n.op1 >= kChannels) return 0;
        if (applied == kMaxEventsPerStep) return 0;
        ++applied;

        switch (type) {
        case NOTE_ENV1: _psg.ch[n.op1].env1 = val; break;
        case NOTE_ENV2: _psg.ch[n.op1].env2 = val; break;
        case NOTE_VOL: _psg.ch[n.op1].vol = static_cast<uint8_t>(val & 0xff); break;
        case NOTE_MVOL: _psg.mvol = static_cast<uint16_t>(val & 0xffff); break;
        case NOTE_KEYON: {
            _PSGCH& ch = _psg.ch[n.op1];
            ch.keyOn = 1;
            ch.count = 0;
            ch.cur = 0;
            ch.toneT = n.op2;
            ch.toneK = n.op3;
            setNote(n.op1, n.op2, n.op3);
            break;
        }
        case NOTE_KEYOFF:
            _psg.ch[n.op1].keyOn = 0;
            _psg.ch[n.op1].count = 0;
            break;
        case NOTE_PDOWN:
            _psg.ch[n.op1].pdown = val;
            _psg.ch[n.op1].pcnt = 0;
            break;
        case NOTE_JUMP: _psg.nidx = static_cast<int32_t>(val); break;
        default:  // NOTE_NOP
            break;
        }
        _psg.nidx = static_cast<int32_t>(nextIndex(_psg.nidx));
    }
}

// ---- tone stage -------------------------------------------------------------

constexpr uint64_t kNever = ~uint64_t{0};

inline uint64_t min64(uint64_t a, uint64_t b) { return a < b ? a : b; }

// A counter that is raised once a sample and steps when it exceeds period
// (not 0): after how many samples it steps, counting the stepping one.
uint64_t untilStep(uint32_t count, uint32_t period)
{
    if (period == UINT32_MAX) return kNever;  // nothing exceeds it
    if (count <= period) return uint64_t{period} - count + 1;
    if (count != UINT32_MAX) return 1;
    return uint64_t{period} + 2;  // wraps to 0 first
}

// The walk through a waveform's entries, two a sample.
struct Walk {
    const uint8_t* entries;  // the waveform's entry 1, its first sample
    uint32_t length;         // entries
    uint32_t index;          // of the next sample, below length
    uint32_t stride;         // 2 modulo length, so one subtraction wraps
};

inline int32_t next(Walk& k)
{
    const int32_t s = load16(k.entries + 2 * k.index);
    k.index += k.stride;
    if (k.index >= k.length) k.index -= k.length;
    return s;
}

// An envelope's levels, sample by sample, without a division per sample. In
// an attack the level is 100 x count / length, count raised first; in a
// release 100 less that. The quotient and the remainder of that division are
// carried, 100 more for every sample. In a sustain or after a release the
// level is held.
struct Levels {
    uint32_t length;     // of the attack or release; 0 when held
    uint32_t percent;    // 100 x count / length of the next sample, or the held level
    uint64_t remainder;  // 100 x count - percent x length, below length
    bool attack;         // the level is percent; else 100 - percent

    uint32_t pw() const { return attack ? percent : 100 - percent; }
    void step()
    {
        for (remainder += 100; remainder >= length; remainder -= length) ++percent;
    }
    bool holds8() const { return remainder + 700 < length; }  // the next 8 share a level
};

Levels moving(bool attack, uint32_t length, uint32_t count)
{
    const uint64_t num = 100 * (uint64_t{count} + 1);
    if (num <= UINT32_MAX) {  // a 32-bit division, much cheaper on 32-bit ARM
        const auto n32 = static_cast<uint32_t>(num);
        return Levels{length, n32 / length, n32 % length, attack};
    }
    return Levels{length, static_cast<uint32_t>(num / length), num % length, attack};
}

// The percent of the sample before the one lv is at.
uint32_t previousPercent(const Levels& lv)
{
    if (lv.remainder >= 100) return lv.percent;
    if (lv.length >= 100) return lv.percent - 1;
    return lv.percent - static_cast<uint32_t>((100 - lv.remainder + lv.length - 1) / lv.length);
}

// i modulo length, for an i that is mostly below length already.
inline uint32_t wrapped(uint64_t i, uint32_t length)
{
    if (i < length) return static_cast<uint32_t>(i);
    if (i - length < length) return static_cast<uint32_t>(i - length);
    if (i <= UINT32_MAX) return static_cast<uint32_t>(i) % length;
    return static_cast<uint32_t>(i % length);
}

Levels holding(uint32_t pw) { return Levels{0, pw, 0, true}; }

// One channel over a stretch: where its samples come from and how loud.
struct Voice {
    Walk walk;
    Levels levels;
    int64_t base;  // vol x mvol
};

// Waveforms up to this long are copied with 16 entries of their start again
// behind them, so that 16 entries can be loaded from any position without a
// wrap (and the copy tells their largest sample).
constexpr uint32_t kCopyMax = 512;

// What the channels share within one call of the tone stage.
struct Canvas {
    const uint8_t* end;                // of the buffer: a group of eight may
                                       // pass the stretch, not this
    const uint8_t* copied[kChannels];  // the waveform each copy holds
    int32_t peak[kChannels];           // the largest magnitude in each copy
    alignas(16) int16_t copy[kChannels][kCopyMax + 16];
};

// Adds n samples of the voice, each vol x mvol x s x pw / 100 truncated and
// the sum clamped: the literal per-sample arithmetic, for what the groups of
// eight do not take. 32-bit ARM divides 64 bits by a call, even by a
// constant; there the gain, below 255 x 65535 x 100 and so of 31 bits, is
// split as 100 q + r, and gain x s / 100 is q s + r s / 100 (both of the
// sign of s).
template <bool Moving> void tonePlain(uint8_t* out, size_t n, Voice& v)
{
    Voice u = v;  // a local, kept out of memory that the buffer's stores might alias
    for (size_t i = 0; i < n; ++i) {
        const auto gain = static_cast<int32_t>(u.base * u.levels.pw());
        const int32_t s = next(u.walk);
        if (sizeof(void*) >= 8)
            store16(out + 2 * i, load16(out + 2 * i) + int64_t{gain} * s / 100);
        else
            store16(out + 2 * i, load16(out + 2 * i) + int64_t{gain / 100} * s + gain % 100 * s / 100);
        if (Moving) u.levels.step();
    }
    v = u;
}

// The levels of the next eight samples (moving), as lanes.
inline void levels8(int32_t* pw, Levels& lv)
{
    // Locals: the stores to pw could alias percent (int32_t and uint32_t
    // may alias), which would keep it in memory.
    uint32_t percent = lv.percent;
    uint64_t remainder = lv.remainder;
    const uint32_t length = lv.length;
    if (length >= 100) {  // at most one level up a sample
        for (int j = 0; j < 8; ++j) {
            pw[j] = static_cast<int32_t>(percent);
            remainder += 100;
            const bool up = remainder >= length;
            percent += up;
            remainder -= up ? length : 0;
        }
    } else {
        for (int j = 0; j < 8; ++j) {
            pw[j] = static_cast<int32_t>(percent);
            for (remainder += 100; remainder >= length; remainder -= length) ++percent;
        }
    }
    if (!lv.attack)
        for (int j = 0; j < 8; ++j) pw[j] = 100 - pw[j];
    lv.percent = percent;
    lv.remainder = remainder;
}

// Where the groups of eight of a stretch read: the 16 entries of a group
// from at on, at moving 16 entries a group and wrapping at the waveform's
// end. From is a copy (any entry) or the waveform (not within 16 of its end).
struct Groups {
    const uint8_t* at;
    const uint8_t* end;  // of the waveform's entries: an entry there is back at the first
    size_t span;         // the waveform's entries, in bytes
    size_t step;         // 16 entries modulo the length, in bytes: one subtraction wraps

    void next()
    {
        at += step;
        if (at >= end) at -= span;
    }
};

template <bool Frac, bool Narrow>
void heldLoop(uint8_t* out, size_t groups, size_t tail, Groups& g, const kern::Gains& gains)
{
    Groups k = g;  // a local, kept out of memory that the buffer's stores might alias
    for (; groups != 0; --groups, out += 16) {
        kern::tone8<Frac, Narrow>(out, k.at, gains);
        k.next();
    }
    if (tail != 0) kern::tone8<Frac, Narrow>(out, k.at, kern::firstLanes(gains, tail));
    g.at = k.at;
}

// Groups at one level: one gain for all. Narrow: every contribution fits 16
// bits. A tail of fewer than eight samples goes as one more group, with the
// gain 0 in the lanes past it.
void held(uint8_t* out, size_t groups, size_t tail, Groups& g, int32_t gain, bool narrow)
{
    const kern::Gains gains = kern::uniform(gain / 100, gain % 100);
    const bool frac = gain % 100 != 0;
    if (narrow)
        frac ? heldLoop<true, true>(out, groups, tail, g, gains) : heldLoop<false, true>(out, groups, tail, g, gains);
    else
        frac ? heldLoop<true, false>(out, groups, tail, g, gains) : heldLoop<false, false>(out, groups, tail, g, gains);
}

template <bool Narrow> void rampLoop(uint8_t* out, size_t groups, size_t tail, Groups& g, kern::Ramp& m)
{
    Groups k = g;
    for (; groups != 0; --groups, out += 16) {
        if (Narrow)
            kern::rampTone8(out, k.at, m);
        else
            kern::tone8<true, false>(out, k.at, kern::gains(m));
        kern::step(m);
        k.next();
    }
    if (tail != 0) kern::tone8<true, Narrow>(out, k.at, kern::firstLanes(kern::gains(m), tail));
    g.at = k.at;
}

// Groups in an attack or release shorter than 32768 samples: a gain per
// sample, the levels moving on in lanes. Leaves lv at the sample after the
// tail.
void ramp(uint8_t* out, size_t groups, size_t tail, Groups& g, Levels& lv, int32_t base, bool narrow)
{
    Ramp8 start;
    Levels l = lv;
    for (int j = 0; j < 8; ++j) {
        start.level[j] = static_cast<int16_t>(l.pw());
        start.rem[j] = static_cast<uint16_t>(l.remainder);
        l.step();
    }
    start.length = static_cast<uint16_t>(lv.length);
    const uint32_t jump = lv.length > 800 ? 0 : 800 / lv.length;
    start.carry = static_cast<uint16_t>(800 - jump * lv.length);
    start.jump = static_cast<int16_t>(lv.attack ? jump : 0 - jump);
    start.one = static_cast<int16_t>(lv.attack ? 1 : -1);
    start.base = static_cast<int16_t>(base);
    kern::Ramp m = kern::ramp(start);
    if (narrow)
        rampLoop<true>(out, groups, tail, g, m);
    else
        rampLoop<false>(out, groups, tail, g, m);
    kern::store(m, start);
    lv.percent = static_cast<uint32_t>(lv.attack ? start.level[tail] : 100 - start.level[tail]);
    lv.remainder = start.rem[tail];
}

// Groups in a longer attack or release: runs at one level, and a gain per
// sample for a group in which the level moves.
void slowRamp(uint8_t* out, size_t groups, Groups& g, Levels& lv, int32_t base, bool narrow)
{
    while (groups != 0) {
        size_t take = 1;
        if (lv.holds8()) {
            // Group k from now holds while remainder + 800 k + 700 < length.
            const uint64_t hold = (lv.length - lv.remainder + 99) / 800;
            take = hold < groups ? static_cast<size_t>(hold) : groups;
            held(out, take, 0, g, base * static_cast<int32_t>(lv.pw()), narrow);
            lv.remainder += 800 * uint64_t{take};
            if (lv.remainder >= lv.length) {  // the sample after the run has the next level
                lv.remainder -= lv.length;
                ++lv.percent;
            }
        } else {
            alignas(16) int32_t pw[8];
            levels8(pw, lv);
            kern::tone8<true, false>(out, g.at, kern::perSample(pw, base));
            g.next();
        }
        out += 16 * take;
        groups -= take;
    }
}

// Adds n samples of the voice, eight at a time; returns how many it took:
// the whole groups of n (of a long waveform as many as end 16 entries before
// its end), and the rest of n as one more group where the buffer and the
// entries reach 16 past it. From is where the entries are read: a copy, or
// the waveform itself.
template <bool Moving, bool Copy>
size_t toneGroups(uint8_t* out, size_t n, const uint8_t* from, Voice& v, bool narrow, const uint8_t* end)
{
    const uint32_t length = v.walk.length;
    const uint32_t index = v.walk.index;
    size_t groups = n / 8;
    size_t fit = groups + 1;
    if (!Copy) fit = index + 16 <= length ? (length - 16 - index) / 16 + 1 : 0;
    if (fit < groups) groups = fit;
    const bool last = groups < fit && end - (out + 16 * groups) >= 16;
    const size_t tail = groups == n / 8 && last ? n % 8 : 0;
    if (groups == 0 && tail == 0) return 0;
    const size_t step = 2 * size_t{length > 16 ? 16 : 16 % length};
    Groups g{from + 2 * size_t{index}, from + 2 * size_t{length}, 2 * size_t{length}, step};
    const auto base = static_cast<int32_t>(v.base);
    if (!Moving) {
        held(out, groups, tail, g, base * static_cast<int32_t>(v.levels.pw()), narrow);
    } else if (v.levels.length < 32768) {
        ramp(out, groups, tail, g, v.levels, base, narrow);
    } else {
        slowRamp(out, groups, g, v.levels, base, narrow);
        v.walk.index = static_cast<uint32_t>((g.at - from) / 2);
        return 8 * groups;
    }
    v.walk.index = wrapped(static_cast<uint64_t>((g.at - from) / 2) + uint64_t{v.walk.stride} * tail, length);
    return 8 * groups + tail;
}

// The copy of channel c's waveform, made afresh when the channel has
// another waveform than the copy holds.
inline const uint8_t* copyOf(Canvas& canvas, int c, const Walk& k)
{
    int16_t* w = canvas.copy[c];
    if (canvas.copied[c] != k.entries) {
        canvas.peak[c] = kern::copyPeak(w, k.entries, k.length);
        if (k.length >= 16)
            std::memcpy(w + k.length, w, 32);
        else
            for (uint32_t j = k.length; j < k.length + 16; ++j) w[j] = w[j - k.length];
        canvas.copied[c] = k.entries;
    }
    return reinterpret_cast<const uint8_t*>(w);
}

// toneGroups straight from a long waveform: past the groups that fit before
// its end, a few samples one by one carry the walk over the wrap (unless the
// groups ended right at it).
template <bool Moving> size_t toneLong(uint8_t* out, size_t n, Voice& v, const uint8_t* end)
{
    size_t i = 0;
    for (;;) {
        i += toneGroups<Moving, false>(out + 2 * i, n - i, v.walk.entries, v, false, end);
        if (n - i < 8) return i;
        if (v.walk.index + 16 <= v.walk.length) continue;
        const size_t wrap = (v.walk.length - v.walk.index + 1) / 2;  // samples until the walk wraps
        const size_t one = wrap < n - i ? wrap : n - i;
        tonePlain<Moving>(out + 2 * i, one, v);
        i += one;
    }
}

// The last n (< 8) samples of a stretch: as a group like the others, with
// the gain 0 in the lanes beyond n (adding 0 leaves a sample as it is),
// when 16 bytes of the buffer and 16 entries from the walk's index are there.
template <bool Moving>
void toneLast(uint8_t* out, size_t n, const uint8_t* from, bool copied, Voice& v, const uint8_t* end)
{
    if (n == 0) return;
    if (end - out >= 16 && (copied || v.walk.index + 16 <= v.walk.length)) {
        alignas(16) int32_t pw[8] = {};
        for (size_t j = 0; j < n; ++j) {
            pw[j] = static_cast<int32_t>(v.levels.pw());
            if (Moving) v.levels.step();
        }
        kern::tone8<true, false>(out, from + 2 * v.walk.index, kern::perSample(pw, static_cast<int32_t>(v.base)));
        v.walk.index = wrapped(v.walk.index + uint64_t{v.walk.stride} * n, v.walk.length);
    } else {
        tonePlain<Moving>(out, n, v);
    }
}

// Adds n samples of the voice, channel c's: in groups of eight where the
// gains fit the kernels, else one by one. A copied waveform's largest sample
// tells whether every contribution, at most base x |s|, fits 16 bits.
template <bool Moving> void toneRun(uint8_t* out, size_t n, Voice& v, int c, Canvas& canvas)
{
    if (v.base >= 32768 || n < 8) {
        tonePlain<Moving>(out, n, v);
        return;
    }
    const Walk& k = v.walk;
    const bool copied = k.length <= kCopyMax;
    const uint8_t* from = copied ? copyOf(canvas, c, v.walk) : v.walk.entries;
    const size_t done = copied ? toneGroups<Moving, true>(out, n, from, v, v.base * canvas.peak[c] < 32768, canvas.end)
                               : toneLong<Moving>(out, n, v, canvas.end);
    toneLast<Moving>(out + 2 * done, n - done, from, copied, v, canvas.end);
}

// Renders n samples of channel c, a stretch at a time. No score step and no
// fade step falls before the last of the n samples, so the channel's gains
// hold; a stretch ends where its own pitch-down steps or its envelope ends.
void channelSpan(int c, uint8_t* out, uint64_t n, Canvas& canvas)
{
    _PSGCH& ch = _psg.ch[c];
    const int64_t base = int64_t{ch.vol} * _psg.mvol;
    while (n > 0) {
        // Skipped like the literal step: a channel without a waveform stays
        // as it is, and only its own pitch-down, which it does not step, could
        // give it another one within n samples.
        const auto* tone = reinterpret_cast<const uint8_t*>(ch.tone);
        if (tone == nullptr) return;
        const int32_t len = load16(tone);
        if (len <= 0) return;

        const auto length = static_cast<uint32_t>(len);
        const uint32_t idx = wrapped(ch.cur, length);
        const uint64_t toStep = ch.pdown != 0 ? untilStep(ch.pcnt, ch.pdown) : kNever;
        const bool attack = ch.keyOn != 0;
        const uint32_t env = attack ? ch.env1 : ch.env2;
        const bool enveloping = ch.count < env;
        const uint64_t m = min64(n, min64(enveloping ? uint64_t{env} - ch.count : kNever, toStep));
        if (base != 0 && (enveloping || attack)) {
            Voice v{Walk{tone + 2, length, idx, 2 % length}, enveloping ? moving(attack, env, ch.count) : holding(100),
                    base};
            if (enveloping)
                toneRun<true>(out, static_cast<size_t>(m), v, c, canvas);
            else
                toneRun<false>(out, static_cast<size_t>(m), v, c, canvas);
            // The walk and the levels are at the sample after the stretch.
            const uint32_t k = v.walk.index;
            ch.cur = (k >= v.walk.stride ? k - v.walk.stride : k + length - v.walk.stride) + 2;
            if (enveloping) {
                ch.count += static_cast<uint32_t>(m);
                const uint32_t d = previousPercent(v.levels);
                _psg.wav[c] = static_cast<int16_t>(attack ? d : 100 - d);
            } else {
                _psg.wav[c] = 100;
            }
        } else {
            ch.cur = wrapped(idx + 2 * (m - 1), length) + 2;
            if (enveloping) {
                ch.count += static_cast<uint32_t>(m);
                const auto d = static_cast<int16_t>(100 * uint64_t{ch.count} / env);
                _psg.wav[c] = static_cast<int16_t>(attack ? d : 100 - d);
            } else {
                _psg.wav[c] = attack ? 100 : 0;
            }
        }
        if (m == toStep) {
            ch.pcnt = 0;
            if (ch.toneK != 0) --ch.toneK;
            setNote(static_cast<uint8_t>(c), ch.toneT, ch.toneK);
        } else if (ch.pdown != 0) {
            ch.pcnt += static_cast<uint32_t>(m);
        }
        out += 2 * m;
        n -= m;
    }
}

// The six channels over the whole buffer, with the score and the fade.
void playTones(uint8_t* buf, size_t size)
{
    _PSG& p = _psg;
    Canvas canvas;  // the copies are filled as they are needed
    canvas.end = buf + size;
    for (auto& w : canvas.copied) w = nullptr;
    uint64_t left = size / 2;
    while (left > 0) {
        // A span ends with the sample after which the score or the fade
        // steps: either changes what the channels play next.
        const uint64_t toFade = p.fade != 0 ? untilStep(p.fcnt, p.fade) : kNever;
        const uint64_t n = min64(left, min64(p.waitTime, toFade));
        for (int c = 0; c < kChannels; ++c) channelSpan(c, buf, n, canvas);
        buf += 2 * n;
        left -= n;

        // The fade counts all samples but the last now: a score that parks
        // after the last one ends the call before that sample's fade step.
        if (p.fade != 0) p.fcnt += static_cast<uint32_t>(n - 1);
        p.waitTime -= static_cast<uint32_t>(n);
        if (p.waitTime == 0) {
            p.waitTime = getNextNote();
            if (p.waitTime == 0) return;
        }
        if (n == toFade) {
            p.fcnt = 0;
            if (p.mvol != 0) --p.mvol;
        } else if (p.fade != 0) {
            ++p.fcnt;
        }
    }
}

void toneStage(uint8_t* buf, size_t size)
{
    _PSG& p = _psg;
    if (p.play == 0 || p.notes == nullptr) {
        for (int c = 0; c < kChannels; ++c) p.wav[c] = 0;
        p.stopped = 1;
        return;
    }
    if (p.waitTime == 0) {
        p.waitTime = getNextNote();
        if (p.waitTime == 0) return;
    }
    if (p.mvol == 0) return;
    playTones(buf, size);
}

}  // namespace

extern "C" void zekbuf(uint8_t* buf, size_t size)
{
    kern::clear(buf, size);
    if (_pause != 0) return;
    if (zem_getmute() != 0) return;
    effectStage(buf, size);
    toneStage(buf, size);
}
