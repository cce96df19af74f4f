// SPDX-License-Identifier: Zlib
// The engine on arbitrary host states. The input bytes are decoded into a
// host that keeps the engine's contract (every dat holds size bytes, every
// waveform holds the entries its length says, every score keeps its walk
// inside its records) but is otherwise anything: odd sizes, pos above size,
// null dat, channels above 5, jump cycles without a wait, waveform lengths of
// 0 or below, gains and envelope lengths past the 32-bit products. Then comes
// a series of zekbuf calls of assorted sizes, with host changes in between.
//
// Every heap block is exactly as large as the contract says, so a read past a
// waveform, a slot's data or the buffer is an AddressSanitizer report. Every
// call is rendered through the literal reference (tests/support/ref.cpp) as well,
// from a copy of the same state, and the buffers, the hook call sequences and
// the states afterwards must be identical; the hook calls and the state are
// also checked against what holds for any host state.
#include "recording_host.h"
#include "ref.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "\nFUZZ CHECK FAILED: %s\n", what);
    std::abort();
}

void check(bool ok, const char* what)
{
    if (!ok) fail(what);
}

// Owns every block of one run; all are freed when the run ends.
struct Heap {
    std::vector<void*> blocks;
    void* take(size_t n)
    {
        void* p = std::malloc(n ? n : 1);
        if (!p) fail("out of memory");
        blocks.push_back(p);
        return p;
    }
    ~Heap()
    {
        for (void* p : blocks) std::free(p);
    }
};

struct Host {
    FuzzedDataProvider& in;
    Heap heap;
    std::vector<int16_t*> waves;
    std::vector<std::pair<_NOTE*, int32_t>> scores;  // records and their count

    explicit Host(FuzzedDataProvider& p) : in(p) {}

    // Values with the interesting edges well represented, and lengths that
    // end or step within a few buffers.
    uint32_t u32()
    {
        switch (in.ConsumeIntegralInRange(0, 8)) {
        case 0: return 0;
        case 1: return 1;
        case 2: return 0xffffffffu;
        case 3: return in.ConsumeIntegralInRange<uint32_t>(42949672u, 42949674u);
        case 4: return 0x80000000u;
        case 5: return in.ConsumeIntegralInRange<uint32_t>(0, 300);
        case 6: return in.ConsumeIntegralInRange<uint32_t>(301, 20000);
        case 7: return in.ConsumeIntegralInRange<uint32_t>(20001, 2000000);  // levels that step within a few calls
        default: return in.ConsumeIntegral<uint32_t>();
        }
    }
    // A master volume: the top, or small enough that vol x mvol stays below
    // 2^15 (the engine's groups of eight), or anything.
    uint16_t mvol()
    {
        switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0: return 65535;
        case 1: return in.ConsumeIntegralInRange<uint16_t>(0, 128);
        default: return in.ConsumeIntegral<uint16_t>();
        }
    }
    uint32_t smallOrAny() { return in.ConsumeBool() ? in.ConsumeIntegralInRange<uint32_t>(0, 40) : u32(); }

    int16_t sample(uint32_t i)
    {
        if (in.remaining_bytes() > 0 && i < 64) {
            switch (in.ConsumeIntegralInRange(0, 3)) {
            case 0: return 32767;
            case 1: return -32768;
            default: return in.ConsumeIntegral<int16_t>();
            }
        }
        static const int16_t pattern[] = {32767, -32768, 1, -1, 0, 12345, -3, -20000};
        return pattern[i % 8];
    }

    void makeWaves()
    {
        const int n = in.ConsumeIntegralInRange(1, 6);
        for (int k = 0; k < n; ++k) {
            int16_t len;
            switch (in.ConsumeIntegralInRange(0, 7)) {
            case 0: len = 0; break;
            case 1: len = in.ConsumeIntegralInRange<int16_t>(-32768, -1); break;
            case 2: len = 32767; break;
            default: len = in.ConsumeIntegralInRange<int16_t>(1, 64); break;
            }
            const size_t entries = 1 + (len > 0 ? size_t(len) : 0);
            int16_t* w = static_cast<int16_t*>(heap.take(entries * sizeof(int16_t)));
            w[0] = len;
            for (size_t i = 1; i < entries; ++i) w[i] = sample(uint32_t(i));
            waves.push_back(w);
        }
    }

    int16_t* waveOrNull()
    {
        const size_t k = in.ConsumeIntegralInRange<size_t>(0, waves.size());
        return k == waves.size() ? nullptr : waves[k];
    }

    void makeTables()
    {
        for (int16_t** table : {TONE1, TONE2, TONE3, TONE4}) {
            switch (in.ConsumeIntegralInRange(0, 2)) {
            case 0: break;  // all null
            case 1:
                for (int i = 0; i < ZEK_KEYS; ++i) table[i] = waves[size_t(i) % waves.size()];
                break;
            default:
                for (int i = 0; i < ZEK_KEYS; ++i) table[i] = waveOrNull();
                break;
            }
        }
    }

    // A score whose walk stays inside its records: every jump lands on a
    // record before the last, and the last record ends the walk (a wait of 0,
    // an undefined type, or a jump back).
    void makeScore()
    {
        const int32_t n = in.ConsumeIntegralInRange<int32_t>(1, 48);
        _NOTE* s = static_cast<_NOTE*>(heap.take(sizeof(_NOTE) * size_t(n)));
        for (int32_t i = 0; i < n; ++i) {
            _NOTE& e = s[i];
            e.type = in.ConsumeIntegralInRange<uint8_t>(0, 11);
            const uint8_t c = in.ConsumeIntegral<uint8_t>();
            e.op1 = c & 0x80 ? c : c % ZEK_CHANNELS;
            e.op2 = in.ConsumeIntegral<uint8_t>();
            e.op3 = in.ConsumeIntegral<uint8_t>();
            e.val = e.type == NOTE_WAIT ? smallOrAny() : u32();
            const bool last = i == n - 1;
            if (last && e.type != NOTE_JUMP && e.type != NOTE_WAIT && e.type != 0 && e.type <= NOTE_NOP) {
                e.type = in.ConsumeBool() ? NOTE_WAIT : in.ConsumeIntegralInRange<uint8_t>(11, 255);
                if (in.ConsumeBool()) e.type = 0;
            }
            if (last && e.type == NOTE_WAIT) e.val = 0;
            if (e.type == NOTE_JUMP) {
                if (n < 2) {
                    e.type = NOTE_WAIT;
                    e.val = 0;
                } else {
                    e.val = in.ConsumeIntegralInRange<uint32_t>(0, uint32_t(n - 2));
                }
            }
        }
        scores.emplace_back(s, n);
    }

    void pickScore()
    {
        const size_t k = in.ConsumeIntegralInRange<size_t>(0, scores.size());
        if (k == scores.size()) {
            _psg.notes = nullptr;
            _psg.nidx = 0;
        } else {
            _psg.notes = scores[k].first;
            _psg.nidx = in.ConsumeIntegralInRange<int32_t>(0, scores[k].second - 1);
        }
    }

    void setChannel(_PSGCH& ch)
    {
        ch.tone = waveOrNull();
        ch.vol = in.ConsumeBool() ? 255 : in.ConsumeIntegral<uint8_t>();
        ch.key = in.ConsumeIntegral<uint8_t>();
        ch.keyOn = in.ConsumeIntegral<uint8_t>();
        ch.cur = u32();
        ch.count = u32();
        ch.env1 = u32();
        ch.env2 = u32();
        ch.toneT = in.ConsumeIntegral<uint8_t>();
        ch.toneK = in.ConsumeIntegral<uint8_t>();
        ch.pdown = smallOrAny();
        ch.pcnt = u32();
    }

    void setPlayer()
    {
        pickScore();
        _psg.play = in.ConsumeIntegral<uint8_t>();
        _psg.mask = in.ConsumeIntegral<uint8_t>();
        _psg.mvol = mvol();
        _psg.waitTime = smallOrAny();
        _psg.fade = smallOrAny();
        _psg.fcnt = u32();
        _psg.stopped = in.ConsumeIntegral<int32_t>();
        for (_PSGCH& ch : _psg.ch) setChannel(ch);
    }

    // New data for a slot: exactly size bytes, at an odd address now and
    // then, or none at all.
    void setData(_EFF& e)
    {
        switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0: e.size = 0; break;
        case 1: e.size = in.ConsumeIntegralInRange<uint32_t>(1, 600); break;
        case 2: e.size = 2 * in.ConsumeIntegralInRange<uint32_t>(1, 300); break;
        default: e.size = in.ConsumeIntegralInRange<uint32_t>(4000, 20000); break;
        }
        switch (in.ConsumeIntegralInRange(0, 7)) {
        case 0: e.dat = nullptr; return;
        case 1: {
            uint8_t* p = static_cast<uint8_t*>(heap.take(size_t(e.size) + 1));
            e.dat = p + 1;
            break;
        }
        default: e.dat = static_cast<uint8_t*>(heap.take(e.size)); break;
        }
        const std::vector<uint8_t> head = in.ConsumeBytes<uint8_t>(e.size < 64 ? e.size : 64);
        if (!head.empty()) std::memcpy(e.dat, head.data(), head.size());
        for (size_t i = head.size(); i < e.size; ++i) e.dat[i] = static_cast<uint8_t>(i & 1 ? 0x80 : 0x7f);
    }

    void setPos(_EFF& e)
    {
        switch (in.ConsumeIntegralInRange(0, 4)) {
        case 0: e.pos = 0; break;
        case 1: e.pos = e.size; break;
        case 2: e.pos = in.ConsumeIntegralInRange<uint32_t>(0, e.size); break;
        case 3: e.pos = e.size + in.ConsumeIntegralInRange<uint32_t>(1, 9); break;
        default: e.pos = in.ConsumeBool() ? 0xffffffffu : in.ConsumeIntegral<uint32_t>(); break;
        }
    }

    uint16_t flag()
    {
        switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0: return 0;
        case 1: return 1;
        case 2: return 2;
        default: return in.ConsumeIntegral<uint16_t>();
        }
    }

    _EFF& someSlot() { return _eff[in.ConsumeIntegral<uint8_t>()]; }

    void setSlots()
    {
        const int n = in.ConsumeIntegralInRange(0, 24);
        for (int k = 0; k < n; ++k) {
            _EFF& e = someSlot();
            setData(e);
            setPos(e);
            e.flag = flag();
        }
    }

    void change()
    {
        switch (in.ConsumeIntegralInRange(0, 14)) {
        case 0: someSlot().flag = in.ConsumeIntegralInRange<uint16_t>(2, 65535); break;
        case 1: someSlot().flag = 0; break;
        case 2: someSlot().flag = 1; break;
        case 3: setPos(someSlot()); break;
        case 4: setData(someSlot()); break;
        case 5: _pause = in.ConsumeBool(); break;
        case 6: zekhost::muted = in.ConsumeBool() ? in.ConsumeIntegral<int>() : 0; break;
        case 7: _psg.play = in.ConsumeIntegral<uint8_t>(); break;
        case 8: pickScore(); break;
        case 9: _psg.mvol = mvol(); break;
        case 10: _psg.fade = smallOrAny(); break;
        case 11: setChannel(_psg.ch[in.ConsumeIntegralInRange(0, 5)]); break;
        case 12: {
            int16_t** tables[] = {TONE1, TONE2, TONE3, TONE4};
            tables[in.ConsumeIntegralInRange(0, 3)][in.ConsumeIntegralInRange(0, ZEK_KEYS - 1)] = waveOrNull();
            break;
        }
        case 13: _psg.waitTime = smallOrAny(); break;
        default: makeScore(); break;
        }
    }

    size_t bufferSize()
    {
        switch (in.ConsumeIntegralInRange(0, 5)) {
        case 0: return 0;
        case 1: return in.ConsumeIntegralInRange<size_t>(1, 33);
        case 2: return 2 * in.ConsumeIntegralInRange<size_t>(1, 32);
        case 3: return in.ConsumeIntegralInRange<size_t>(256, 4096);
        case 4: return 4096;
        default: return 2 * in.ConsumeIntegralInRange<size_t>(1, 2048);
        }
    }
};

void render(size_t size)
{
    uint8_t* buf = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (!buf) fail("out of memory");
    std::memset(buf, 0xa5, size);

    const bool paused = _pause != 0;
    _PSG before;
    std::memcpy(&before, &_psg, sizeof before);

    auto ref = std::make_unique<zekref::RefState>();
    zekref::storeGlobals(*ref);
    std::vector<uint8_t> want(size, 0xa5);
    const std::string diff = zekref::compareRender(*ref, buf, want.data(), size);
    if (!diff.empty()) fail(("the engine and the reference differ: " + diff).c_str());

    int mutes = 0, flags = 0, moves[ZEK_SLOTS] = {};
    for (const zekhost::Call& c : zekhost::calls) {
        if (c.hook == zekhost::Hook::kMute) {
            ++mutes;
            continue;
        }
        check(c.slot >= 0, "a slot hook called with a pointer outside _eff");
        if (c.hook == zekhost::Hook::kFlag) {
            check(c.value <= 1, "eff_flag with a flag other than 0 or 1");
            ++flags;
        } else {
            ++moves[c.slot];
        }
    }
    check(mutes == (paused ? 0 : 1), "zem_getmute not called exactly once per call that is not paused");
    if (paused || zekhost::muted) {
        for (size_t i = 0; i < size; ++i) check(buf[i] == 0, "a paused or muted buffer is not silent");
        check(flags == 0, "a paused or muted call changed a slot's state");
        for (int m : moves) check(m == 0, "a paused or muted call moved a slot");
        check(std::memcmp(&before, &_psg, sizeof before) == 0, "a paused or muted call changed the score player");
    } else {
        for (int i = 0; i < ZEK_SLOTS; ++i) {
            check(moves[i] >= 1, "a slot was not visited");
            check(_eff[i].flag <= 1, "a start request survived the call that saw it");
        }
        for (int c = 0; c < ZEK_CHANNELS; ++c) check(_psg.wav[c] >= 0 && _psg.wav[c] <= 100, "a level outside 0..100");
    }
    std::free(buf);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zekhost::reset();

    FuzzedDataProvider in(data, size);
    Host host(in);
    host.makeWaves();
    host.makeTables();
    const int scores = in.ConsumeIntegralInRange(1, 3);
    for (int i = 0; i < scores; ++i) host.makeScore();
    host.setPlayer();
    host.setSlots();
    _pause = in.ConsumeIntegralInRange(0, 7) == 0;
    zekhost::muted = in.ConsumeIntegralInRange(0, 7) == 0;

    const int calls = in.ConsumeIntegralInRange(1, 10);
    for (int k = 0; k < calls; ++k) {
        const int changes = k ? in.ConsumeIntegralInRange(0, 3) : 0;
        for (int c = 0; c < changes; ++c) host.change();
        render(host.bufferSize());
    }
    // Nothing of this run may outlive its blocks.
    zekhost::reset();
    return 0;
}
