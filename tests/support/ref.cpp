// SPDX-License-Identifier: Zlib
// The literal algorithm, one step per line, with no shortcut of any kind: it
// is the yardstick, so it is written to be read, not to be fast.
#include "ref.h"

#include <cstring>
#include <sstream>

namespace zekref {
namespace {

// Renders a buffer with the plain algorithm on a RefState and checks the engine against it.
// compareRender runs zekbuf on the globals and refZekbuf on st, then compares bytes, hook calls
// and state; both sides move on, so it can be called buffer after buffer. loadGlobals or
// storeGlobals must first make the two sides equal. Effect data, notes and waveforms are reached
// through the same pointers on both sides, and the reference only reads them.
int slotOf(const RefState& st, const _EFF* e) { return static_cast<int>(e - st.eff); }

void hookPos(RefState& st, _EFF* e, uint32_t pos)
{
    st.log.push_back(zekhost::pos(slotOf(st, e), pos));
    e->pos = pos;
}

void hookFlag(RefState& st, _EFF* e, uint16_t flag)
{
    st.log.push_back(zekhost::flag(slotOf(st, e), flag));
    e->flag = flag;
}

int hookMute(RefState& st)
{
    st.log.push_back(zekhost::mute(st.mute));
    return st.mute;
}

// Little-endian 16-bit access byte by byte: buffers and data may sit at any
// address.
int32_t get16(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))); }

void put16(uint8_t* p, int64_t v)
{
    const auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
}

int64_t clamp16(int64_t v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }

// Mixes one effect. Even an idle slot reports position 0, and a flag above 1 asks for a start from
// the beginning, after which the flag is 1.
void mixSlot(RefState& st, _EFF* e, uint8_t* buf, size_t size)
{
    const uint16_t flag = e->flag;
    if (flag == 0) {
        hookPos(st, e, 0);
        return;
    }
    if (flag > 1) {
        hookPos(st, e, 0);
        hookFlag(st, e, 1);
    }
    const uint32_t pos = e->pos;
    const uint32_t esize = e->size;
    if (e->dat == nullptr) {
        hookPos(st, e, pos);
        hookFlag(st, e, 0);
        return;
    }
    uint64_t cs = 0;
    // A position past the end leaves cs at 0; the subtraction would otherwise wrap to a huge
    // count.
    if (pos <= esize) {
        cs = esize - pos;
        if (size < cs) cs = size;
    }
    // An odd last byte is not mixed but still counts as played: with 5 bytes left and room for 8,
    // two samples are added and the position moves by 5.
    for (uint64_t j = 0; j + 1 < cs; j += 2) {
        const int64_t sum = get16(buf + j) + get16(e->dat + pos + j);
        // Clamping after each slot makes slot order matter: 30000 + 10000 becomes 32767, and a
        // further -10000 gives 22767, not 30000.
        put16(buf + j, clamp16(sum));
    }
    hookPos(st, e, static_cast<uint32_t>(pos + cs));
    // Tests the position hookPos has just stored, so the end is reported after the last position.
    if (e->size <= e->pos) hookFlag(st, e, 0);
}

void setNote(RefState& st, uint8_t cn, uint8_t t, uint8_t n)
{
    st.psg.ch[cn].tone = st.tone[t > 3 ? 3 : t][n % ZEK_KEYS];
}

bool isChannelEvent(uint8_t type)
{
    return type == NOTE_ENV1 || type == NOTE_ENV2 || type == NOTE_VOL || type == NOTE_KEYON || type == NOTE_KEYOFF ||
           type == NOTE_PDOWN;
}

// Applies events up to the next wait and returns its length in samples, or 0 when the sequence
// cannot go on. On 0, nidx stays at the event it stopped on, so the next buffer tries from there
// again.
uint32_t getNextNote(RefState& st)
{
    _PSG& p = st.psg;
    uint32_t applied = 0;
    for (;;) {
        const _NOTE& n = p.notes[p.nidx];
        if (n.type == NOTE_WAIT) {
            if (n.val == 0) return 0;
            p.nidx++;
            return n.val;
        }
        if (n.type == 0 || n.type > NOTE_NOP) return 0;
        if (isChannelEvent(n.type) && n.op1 > 5) return 0;
        // Ends a run of jumps with no wait among them, which would otherwise loop for ever.
        if (applied == 65536) return 0;
        applied++;
        switch (n.type) {
        case NOTE_ENV1: p.ch[n.op1].env1 = n.val; break;
        case NOTE_ENV2: p.ch[n.op1].env2 = n.val; break;
        case NOTE_VOL: p.ch[n.op1].vol = static_cast<uint8_t>(n.val & 0xff); break;
        case NOTE_MVOL: p.mvol = static_cast<uint16_t>(n.val & 0xffff); break;
        case NOTE_KEYON:
            p.ch[n.op1].keyOn = 1;
            p.ch[n.op1].count = 0;
            p.ch[n.op1].cur = 0;
            p.ch[n.op1].toneT = n.op2;
            p.ch[n.op1].toneK = n.op3;
            setNote(st, n.op1, n.op2, n.op3);
            break;
        case NOTE_KEYOFF:
            p.ch[n.op1].keyOn = 0;
            p.ch[n.op1].count = 0;
            break;
        case NOTE_PDOWN:
            p.ch[n.op1].pdown = n.val;
            p.ch[n.op1].pcnt = 0;
            break;
        // The increment after the switch still runs, so a jump to 10 goes on at event 11.
        case NOTE_JUMP: p.nidx = static_cast<int32_t>(n.val); break;
        default: break;  // NOTE_NOP
        }
        p.nidx++;
    }
}

void stepChannel(RefState& st, int c, uint8_t* out)
{
    _PSGCH& ch = st.psg.ch[c];
    // A host may hand over a waveform at an odd address: bytes, not int16_t.
    const auto* w = reinterpret_cast<const uint8_t*>(ch.tone);
    if (w == nullptr || get16(w) <= 0) return;
    const auto len = static_cast<uint32_t>(get16(w));
    // Wrapped before the read, so a change to a shorter waveform stays in range. With the step of
    // 2, a length of 5 plays samples 0, 2, 4, 1, 3 and then 0 again.
    ch.cur = ch.cur % len;
    const int64_t s = get16(w + 2 * (1 + static_cast<uint64_t>(ch.cur)));
    ch.cur += 2;
    int64_t pw;
    if (ch.keyOn != 0) {
        // The count rises before it is used: env1 of 4 gives 25, 50, 75, 100 percent. An env1 of 0
        // goes straight to 100 and never divides.
        if (ch.count < ch.env1) {
            ch.count++;
            pw = static_cast<int64_t>(100ull * ch.count / ch.env1);
        } else {
            pw = 100;
        }
    } else {
        // A release starts down from 100 whatever level the attack had reached: env2 of 4 gives
        // 75, 50, 25, 0.
        if (ch.count < ch.env2) {
            ch.count++;
            pw = 100 - static_cast<int64_t>(100ull * ch.count / ch.env2);
        } else {
            pw = 0;
        }
    }
    // 64 bits from the first factor on, since the product can outgrow 32; the division comes last
    // and drops the fraction.
    const int64_t v = static_cast<int64_t>(ch.vol) * st.psg.mvol * s * pw / 100;
    put16(out, clamp16(get16(out) + v));
    st.psg.wav[c] = static_cast<int16_t>(pw);
    if (ch.pdown != 0) {
        ch.pcnt++;
        // Greater than, so a pdown of 3 moves one key down on every fourth sample; key 0 stays.
        if (ch.pcnt > ch.pdown) {
            ch.pcnt = 0;
            if (ch.toneK != 0) ch.toneK--;
            ch.tone = st.tone[ch.toneT > 3 ? 3 : ch.toneT][ch.toneK % ZEK_KEYS];
        }
    }
}

void toneStage(RefState& st, uint8_t* buf, size_t size)
{
    _PSG& p = st.psg;
    if (p.play == 0 || p.notes == nullptr) {
        for (auto& w : p.wav) w = 0;
        p.stopped = 1;
        return;
    }
    if (p.waitTime == 0) {
        p.waitTime = getNextNote(st);
        if (p.waitTime == 0) return;
    }
    // With the master volume at 0 the wait is not counted down, so the sequence stands still from
    // buffer to buffer. A fade that reaches 0 inside the loop does not cut that buffer short.
    if (p.mvol == 0) return;
    for (size_t j = 0; j + 1 < size; j += 2) {
        for (int c = 0; c < 6; ++c) stepChannel(st, c, buf + j);
        p.waitTime--;
        if (p.waitTime == 0) {
            p.waitTime = getNextNote(st);
            if (p.waitTime == 0) return;
        }
        if (p.fade != 0) {
            p.fcnt++;
            if (p.fcnt > p.fade) {
                p.fcnt = 0;
                if (p.mvol != 0) p.mvol--;
            }
        }
    }
}

int16_t** const kTables[4] = {TONE1, TONE2, TONE3, TONE4};

std::string describe(const zekhost::Call& h)
{
    std::ostringstream o;
    if (h.hook == zekhost::Hook::kMute) o << "zem_getmute() = " << h.value;
    if (h.hook == zekhost::Hook::kPos) o << "eff_pos(" << h.slot << ", " << h.value << ")";
    if (h.hook == zekhost::Hook::kFlag) o << "eff_flag(" << h.slot << ", " << h.value << ")";
    return o.str();
}

// Empty when equal, otherwise where the two first differ.
std::string compareLogs(const std::vector<zekhost::Call>& eng, const std::vector<zekhost::Call>& ref)
{
    const size_t n = eng.size() < ref.size() ? eng.size() : ref.size();
    for (size_t i = 0; i < n; ++i)
        if (!(eng[i] == ref[i]))
            return "hook call " + std::to_string(i) + ": engine " + describe(eng[i]) + ", reference " +
                   describe(ref[i]);
    if (eng.size() != ref.size())
        return "hook calls: engine made " + std::to_string(eng.size()) + ", reference " + std::to_string(ref.size());
    return {};
}

std::string compareState(const RefState& st)
{
    std::ostringstream o;
    for (int i = 0; i < ZEK_SLOTS; ++i) {
        const _EFF& a = _eff[i];
        const _EFF& b = st.eff[i];
        if (a.size != b.size || a.flag != b.flag || a.pos != b.pos || a.dat != b.dat)
            o << "slot " << i << " differs (pos " << a.pos << " vs " << b.pos << ", flag " << a.flag << " vs " << b.flag
              << "); ";
    }
    const _PSG& p = _psg;
    const _PSG& q = st.psg;
#define ZEK_CMP(f)                                                                                                     \
    if (p.f != q.f) o << #f " engine " << +p.f << " reference " << +q.f << "; "
    ZEK_CMP(notes);
    ZEK_CMP(play);
    ZEK_CMP(mask);
    ZEK_CMP(mvol);
    ZEK_CMP(waitTime);
    ZEK_CMP(nidx);
    ZEK_CMP(stopped);
    ZEK_CMP(fade);
    ZEK_CMP(fcnt);
    for (int c = 0; c < 6; ++c) {
        ZEK_CMP(wav[c]);
        ZEK_CMP(ch[c].tone);
        ZEK_CMP(ch[c].vol);
        ZEK_CMP(ch[c].key);
        ZEK_CMP(ch[c].keyOn);
        ZEK_CMP(ch[c].cur);
        ZEK_CMP(ch[c].count);
        ZEK_CMP(ch[c].env1);
        ZEK_CMP(ch[c].env2);
        ZEK_CMP(ch[c].toneT);
        ZEK_CMP(ch[c].toneK);
        ZEK_CMP(ch[c].pdown);
        ZEK_CMP(ch[c].pcnt);
    }
#undef ZEK_CMP
    if (_pause != st.pause) o << "pause differs; ";
    // Compares the waveform pointers, not the samples they point to.
    for (int t = 0; t < 4; ++t)
        if (std::memcmp(kTables[t], st.tone[t], sizeof TONE1) != 0) o << "tone table " << t << " differs; ";
    return o.str();
}
}  // namespace

void refZekbuf(RefState& st, uint8_t* buf, size_t size)
{
    // Cleared ahead of the gates, so a paused or muted buffer is silence. The pause test comes
    // first: a paused buffer makes no hook call at all.
    for (size_t i = 0; i < size; ++i) buf[i] = 0;
    if (st.pause != 0) return;
    if (hookMute(st) != 0) return;
    for (auto& e : st.eff) mixSlot(st, &e, buf, size);
    toneStage(st, buf, size);
}

void loadGlobals(const RefState& st)
{
    std::memcpy(_eff, st.eff, sizeof _eff);
    _psg = st.psg;
    _pause = st.pause;
    for (int t = 0; t < 4; ++t) std::memcpy(kTables[t], st.tone[t], sizeof TONE1);
    zekhost::muted = st.mute;
}

void storeGlobals(RefState& st)
{
    std::memcpy(st.eff, _eff, sizeof _eff);
    st.psg = _psg;
    st.pause = _pause;
    for (int t = 0; t < 4; ++t) std::memcpy(st.tone[t], kTables[t], sizeof TONE1);
    st.mute = zekhost::muted;
    st.log.clear();
}

std::string compareRender(RefState& st, uint8_t* eng, uint8_t* ref, size_t size)
{
    // Both logs start empty so that they cover this one buffer only.
    zekhost::calls.clear();
    st.log.clear();
    zekbuf(eng, size);
    refZekbuf(st, ref, size);
    for (size_t i = 0; i < size; ++i)
        if (eng[i] != ref[i])
            return "buffer of " + std::to_string(size) + " bytes differs first at byte " + std::to_string(i) +
                   ": engine " + std::to_string(eng[i]) + ", reference " + std::to_string(ref[i]);
    const std::string logs = compareLogs(zekhost::calls, st.log);
    if (!logs.empty()) return logs;
    return compareState(st);
}

}  // namespace zekref
