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
//  - the tone stage renders a channel in stretches over which nothing but
//    the waveform position moves: no score step, fade step, pitch-down step
//    or end of an attack or release falls inside one, so gains and phase are
//    worked out once per stretch, and the samples go eight at a time with
//    one gain for all eight wherever the envelope level holds. Channels are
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
// stages (scripts/test arm arm64, under qemu), where the NEON kernels run;
// bench/callgrind.sh tells what a change costs.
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

// A slot that is not idle. Every change of its position or state goes
// through the host's hooks, and pos is read back after each one.
void playSlot(_EFF* e, uint16_t flag, uint8_t* buf, size_t size)
{
    if (flag > 1) {
        eff_pos(e, 0);
        eff_flag(e, 1);
    }
    const uint32_t pos = e->pos;
    const uint32_t esize = e->size;
    const uint8_t* dat = e->dat;
    if (dat == nullptr) {
        eff_pos(e, pos);
        eff_flag(e, 0);
        return;
    }
    // A pos beyond size leaves nothing to mix; the slot simply ends. Whole
    // samples only: an odd byte count leaves its last byte alone.
    const uint32_t left = esize > pos ? esize - pos : 0;
    const uint32_t cs = size < left ? static_cast<uint32_t>(size) : left;
    if (cs > 1) kern::mix(buf, dat + pos, cs / 2);  // dat + pos only when it lies within dat
    eff_pos(e, pos + cs);
    if (e->size <= e->pos) eff_flag(e, 0);
}

void effectStage(uint8_t* buf, size_t size)
{
    // Most slots are idle: that path is one test and the hook call.
    for (_EFF* e = _eff; e != _eff + ZEK_SLOTS; ++e) {
        const uint16_t flag = e->flag;
        if (flag == 0)
            eff_pos(e, 0);
        else
            playSlot(e, flag, buf, size);
    }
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
int32_t getNextNote()
{
    uint32_t applied = 0;
    for (;;) {
        const _NOTE& n = _psg.notes[_psg.nidx];
        const uint8_t type = n.type;
        const uint32_t val = n.val;

        if (type == NOTE_WAIT) {
            if (val == 0) return 0;
            _psg.nidx = static_cast<int32_t>(nextIndex(_psg.nidx));
            return static_cast<int32_t>(val);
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
    void step8()                                              // after holds8()
    {
        remainder += 800;
        if (remainder >= length) {
            remainder -= length;
            ++percent;
        }
    }
};

Levels moving(bool attack, uint32_t length, uint32_t count)
{
    const uint64_t num = 100 * (uint64_t{count} + 1);
    return Levels{length, static_cast<uint32_t>(num / length), num % length, attack};
}

Levels holding(uint32_t pw) { return Levels{0, pw, 0, true}; }

// One channel over a stretch: where its samples come from and how loud.
struct Voice {
    Walk walk;
    Levels levels;
    int64_t base;  // vol x mvol
};

// Short waveforms are copied with 16 entries of their start again behind
// them, so that 16 entries can be loaded from any position without a wrap.
constexpr uint32_t kCopyMax = 256;

// What the channels share within one call of the tone stage.
struct Canvas {
    const uint8_t* end;                // of the buffer: a group of eight may
                                       // pass the stretch, not this
    const uint8_t* copied[kChannels];  // the waveform each copy holds
    alignas(16) int16_t copy[kChannels][kCopyMax + 16];
};

// Adds n samples of the voice, each vol x mvol x s x pw / 100 truncated and
// the sum clamped: the literal per-sample arithmetic, for what the groups of
// eight do not take.
template <bool Moving> void tonePlain(uint8_t* out, size_t n, Voice& v)
{
    Voice u = v;  // a local, kept out of memory that the buffer's stores might alias
    for (size_t i = 0; i < n; ++i) {
        const int64_t gain = u.base * u.levels.pw();
        store16(out + 2 * i, load16(out + 2 * i) + gain * next(u.walk) / 100);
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

// Adds n samples of the voice, eight at a time: at one level for the whole
// eight where it holds, else with a gain per sample; returns how many it
// took. From is where the 16 entries of each group are loaded: a copy (any
// position) or the waveform itself (it stops within 16 of the end).
template <bool Moving, bool Copy> size_t toneGroups(uint8_t* out, size_t n, const uint8_t* from, Voice& v)
{
    Levels lv = v.levels;  // locals, kept out of memory that the buffer's stores might alias
    const auto base = static_cast<int32_t>(v.base);
    const uint32_t length = v.walk.length;
    const uint32_t stride8 = 16 % length;
    uint32_t index = v.walk.index;
    uint32_t heldPw = ~0u;
    bool heldFrac = false;
    kern::Gains held{};
    alignas(16) int32_t pw[8];
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        if (!Copy && index + 16 > length) break;
        if (!Moving || lv.holds8()) {
            const uint32_t p = lv.pw();
            if (p != heldPw) {
                heldPw = p;
                const int32_t gain = base * static_cast<int32_t>(p);
                held = kern::uniform(gain / 100, gain % 100);
                heldFrac = gain % 100 != 0;
            }
            if (heldFrac)
                kern::tone8<true>(out + 2 * i, from + 2 * index, held);
            else if (heldPw != 0)
                kern::tone8<false>(out + 2 * i, from + 2 * index, held);
            if (Moving) lv.step8();
        } else if (lv.length >= 800) {
            // A slow envelope changes its level once within the eight.
            const auto first = static_cast<uint32_t>((lv.length - lv.remainder + 99) / 100);
            kern::tone8<true>(out + 2 * i, from + 2 * index, kern::oneStep(lv.percent, first, lv.attack, base));
            lv.remainder = lv.remainder + 800 - lv.length;
            ++lv.percent;
        } else {
            levels8(pw, lv);
            kern::tone8<true>(out + 2 * i, from + 2 * index, kern::perSample(pw, base));
        }
        index += stride8;
        if (index >= length) index -= length;
    }
    v.walk.index = index;
    v.levels = lv;
    return i;
}

// The copy of channel c's waveform, made afresh when the channel has
// another waveform than the copy holds.
inline const uint8_t* copyOf(Canvas& canvas, int c, const Walk& k)
{
    int16_t* w = canvas.copy[c];
    if (canvas.copied[c] != k.entries) {
        std::memcpy(w, k.entries, 2 * size_t{k.length});
        if (k.length >= 16)
            std::memcpy(w + k.length, w, 32);
        else
            for (uint32_t j = k.length; j < k.length + 16; ++j) w[j] = w[j - k.length];
        canvas.copied[c] = k.entries;
    }
    return reinterpret_cast<const uint8_t*>(w);
}

// toneGroups straight from a long waveform: past the groups that fit before
// its end, a few samples one by one carry the walk over the wrap.
template <bool Moving> size_t toneLong(uint8_t* out, size_t n, Voice& v)
{
    size_t i = 0;
    for (;;) {
        i += toneGroups<Moving, false>(out + 2 * i, n - i, v.walk.entries, v);
        if (n - i < 8) return i;
        const size_t wrap = (v.walk.length - v.walk.index + 1) / 2;  // samples until the walk wraps
        const size_t one = wrap < n - i ? wrap : n - i;
        tonePlain<Moving>(out + 2 * i, one, v);
        i += one;
    }
}

// The last n (< 8) samples of a stretch: as a group like the others, with
// the gain 0 in the lanes beyond n (adding 0 leaves a sample as it is),
// when 16 bytes of the buffer and 16 entries from the walk's index are there.
template <bool Moving> void toneLast(uint8_t* out, size_t n, const uint8_t* from, Voice& v, const uint8_t* end)
{
    if (n == 0) return;
    if (end - out >= 16 && (v.walk.length <= kCopyMax || v.walk.index + 16 <= v.walk.length)) {
        alignas(16) int32_t pw[8] = {};
        for (size_t j = 0; j < n; ++j) {
            pw[j] = static_cast<int32_t>(v.levels.pw());
            if (Moving) v.levels.step();
        }
        kern::tone8<true>(out, from + 2 * v.walk.index, kern::perSample(pw, static_cast<int32_t>(v.base)));
    } else {
        tonePlain<Moving>(out, n, v);
    }
}

// Adds n samples of the voice, channel c's: in groups of eight where the
// gains fit the kernels, else one by one.
template <bool Moving> void toneRun(uint8_t* out, size_t n, Voice& v, int c, Canvas& canvas)
{
    if (v.base >= 32768 || n < 8) {
        tonePlain<Moving>(out, n, v);
        return;
    }
    const bool copied = v.walk.length <= kCopyMax;
    const uint8_t* from = copied ? copyOf(canvas, c, v.walk) : v.walk.entries;
    const size_t done = copied ? toneGroups<Moving, true>(out, n, from, v) : toneLong<Moving>(out, n, v);
    toneLast<Moving>(out + 2 * done, n - done, from, v, canvas.end);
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

        const uint32_t idx = ch.cur % static_cast<uint32_t>(len);
        const uint64_t toStep = ch.pdown != 0 ? untilStep(ch.pcnt, ch.pdown) : kNever;
        const bool attack = ch.keyOn != 0;
        const uint32_t env = attack ? ch.env1 : ch.env2;
        const bool enveloping = ch.count < env;
        const uint64_t m = min64(n, min64(enveloping ? uint64_t{env} - ch.count : kNever, toStep));
        if (base != 0 && (enveloping || attack)) {
            Voice v{Walk{tone + 2, static_cast<uint32_t>(len), idx, 2 % static_cast<uint32_t>(len)},
                    enveloping ? moving(attack, env, ch.count) : holding(100), base};
            if (enveloping)
                toneRun<true>(out, static_cast<size_t>(m), v, c, canvas);
            else
                toneRun<false>(out, static_cast<size_t>(m), v, c, canvas);
        }
        ch.cur = static_cast<uint32_t>((idx + 2 * (m - 1)) % static_cast<uint32_t>(len)) + 2;
        if (enveloping) {
            ch.count += static_cast<uint32_t>(m);
            const auto d = static_cast<int16_t>(100 * uint64_t{ch.count} / env);
            _psg.wav[c] = static_cast<int16_t>(attack ? d : 100 - d);
        } else {
            _psg.wav[c] = attack ? 100 : 0;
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
            p.waitTime = static_cast<uint32_t>(getNextNote());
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
        p.waitTime = static_cast<uint32_t>(getNextNote());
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
