// The zek sound engine: one call of zekbuf() fills one audio buffer with the
// playing sound-effect slots and the six tone channels of the score player.
//
// This is the plain reference renderer: one function per stage, every step in
// the order the engine defines it, integer arithmetic only. Everything but
// zekbuf() has internal linkage.
#include "zemint.h"

#include <cstring>

namespace {

constexpr int kChannels = 6;
constexpr int kTableSize = 85;

// A jump cycle without a wait would otherwise never end a step and hang the
// audio thread; a step that would apply one more event than this parks.
constexpr uint32_t kMaxEventsPerStep = 65536;

// Samples are little-endian 16-bit at any address (the host's data need not
// be aligned), so they are assembled byte by byte.
int32_t loadSample(const uint8_t* p)
{
    uint16_t u = static_cast<uint16_t>(p[0] | (p[1] << 8));
    return static_cast<int16_t>(u);
}

void storeSample(uint8_t* p, int32_t v)
{
    uint16_t u = static_cast<uint16_t>(v);
    p[0] = static_cast<uint8_t>(u & 0xff);
    p[1] = static_cast<uint8_t>(u >> 8);
}

int32_t clamp16(int64_t v)
{
    if (v > 32767) return 32767;
    if (v < -32768) return -32768;
    return static_cast<int32_t>(v);
}

// Waveform entries are read through memcpy so that a host table at an odd
// address is still read correctly.
int16_t loadTone(const int16_t* tone, uint32_t i)
{
    int16_t v;
    std::memcpy(&v, tone + i, sizeof v);
    return v;
}

int16_t* const* toneTable(uint8_t t)
{
    switch (t) {
    case 0: return TONE1;
    case 1: return TONE2;
    case 2: return TONE3;
    default: return TONE4;
    }
}

void setNote(uint8_t cn, uint8_t t, uint8_t n)
{
    _psg.ch[cn].tone = toneTable(t)[n % kTableSize];
}

uint32_t nextIndex(int32_t i)
{
    // nidx is signed; stepping past its top must wrap, not overflow.
    return static_cast<uint32_t>(i) + 1u;
}

bool isChannelEvent(uint8_t type)
{
    switch (type) {
    case NOTE_ENV1: case NOTE_ENV2: case NOTE_VOL:
    case NOTE_KEYON: case NOTE_KEYOFF: case NOTE_PDOWN:
        return true;
    default:
        return false;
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
        case NOTE_ENV1:
            _psg.ch[n.op1].env1 = val;
            break;
        case NOTE_ENV2:
            _psg.ch[n.op1].env2 = val;
            break;
        case NOTE_VOL:
            _psg.ch[n.op1].vol = static_cast<uint8_t>(val & 0xff);
            break;
        case NOTE_MVOL:
            _psg.mvol = static_cast<uint16_t>(val & 0xffff);
            break;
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
        case NOTE_JUMP:
            _psg.nidx = static_cast<int32_t>(val);
            break;
        default: // NOTE_NOP
            break;
        }
        _psg.nidx = static_cast<int32_t>(nextIndex(_psg.nidx));
    }
}

// Mixes one slot into the buffer. Every change of the slot's position or
// state goes through the host's hooks, and pos is read back after each one.
void effectSlot(_EFF* e, uint8_t* buf, size_t size)
{
    const uint16_t flag = e->flag;
    if (flag == 0) {
        eff_pos(e, 0);
        return;
    }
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

    // A pos beyond size leaves nothing to mix; the slot simply ends.
    const uint32_t left = esize > pos ? esize - pos : 0;
    const uint32_t cs = size < left ? static_cast<uint32_t>(size) : left;

    // Whole samples only: an odd byte count leaves its last byte alone.
    for (uint32_t j = 0; j + 1 < cs; j += 2) {
        const int64_t sum = int64_t{loadSample(buf + j)} + loadSample(dat + pos + j);
        storeSample(buf + j, clamp16(sum));
    }

    eff_pos(e, pos + cs);
    if (e->size <= e->pos) eff_flag(e, 0);
}

void effectStage(uint8_t* buf, size_t size)
{
    for (int i = 0; i < 256; ++i) effectSlot(&_eff[i], buf, size);
}

// Steps channel c by one output sample and adds it into the sample at out.
void stepChannel(int c, uint8_t* out)
{
    _PSGCH& ch = _psg.ch[c];
    if (ch.tone == nullptr) return;
    const int16_t len = loadTone(ch.tone, 0);
    if (len <= 0) return; // not a waveform: silent, like a null tone

    ch.cur %= static_cast<uint32_t>(len);
    const int16_t s = loadTone(ch.tone, 1 + ch.cur);
    ch.cur += 2;

    // 100 * count is formed in 64 bits so that long envelopes stay exact.
    uint32_t pw;
    if (ch.keyOn != 0) {
        if (ch.count < ch.env1) {
            ++ch.count;
            pw = static_cast<uint32_t>(uint64_t{100} * ch.count / ch.env1);
        } else {
            pw = 100;
        }
    } else {
        if (ch.count < ch.env2) {
            ++ch.count;
            pw = 100 - static_cast<uint32_t>(uint64_t{100} * ch.count / ch.env2);
        } else {
            pw = 0;
        }
    }

    // Signed 64 bits hold the largest product exactly; division truncates
    // toward zero, so small negative contributions vanish.
    const int64_t v = int64_t{ch.vol} * int64_t{_psg.mvol} * int64_t{s} * int64_t{pw} / 100;
    storeSample(out, clamp16(int64_t{loadSample(out)} + v));
    _psg.wav[c] = static_cast<int16_t>(pw);

    if (ch.pdown != 0) {
        ++ch.pcnt;
        if (ch.pcnt > ch.pdown) {
            ch.pcnt = 0;
            if (ch.toneK != 0) --ch.toneK;
            setNote(static_cast<uint8_t>(c), ch.toneT, ch.toneK);
        }
    }
}

void toneStage(uint8_t* buf, size_t size)
{
    if (_psg.play == 0 || _psg.notes == nullptr) {
        for (int c = 0; c < kChannels; ++c) _psg.wav[c] = 0;
        _psg.stopped = 1;
        return;
    }
    if (_psg.waitTime == 0) {
        _psg.waitTime = static_cast<uint32_t>(getNextNote());
        if (_psg.waitTime == 0) return;
    }
    if (_psg.mvol == 0) return;

    for (size_t j = 0; j + 1 < size; j += 2) {
        for (int c = 0; c < kChannels; ++c) stepChannel(c, buf + j);

        --_psg.waitTime;
        if (_psg.waitTime == 0) {
            _psg.waitTime = static_cast<uint32_t>(getNextNote());
            if (_psg.waitTime == 0) return;
        }

        if (_psg.fade != 0) {
            ++_psg.fcnt;
            if (_psg.fcnt > _psg.fade) {
                _psg.fcnt = 0;
                if (_psg.mvol != 0) --_psg.mvol;
            }
        }
    }
}

} // namespace

extern "C" void zekbuf(uint8_t* buf, size_t size)
{
    // An empty buffer may come as a null pointer, which memset must not see.
    if (size != 0) std::memset(buf, 0, size);
    if (_pause != 0) return;
    if (zem_getmute() != 0) return;
    effectStage(buf, size);
    toneStage(buf, size);
}
