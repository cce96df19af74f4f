// SPDX-License-Identifier: Zlib
// The engine's benchmark workloads: host states that a game really produces,
// shared by the benchmarks, the instruction counter and the differential test
// (which checks that every workload renders bit-identically to the literal
// algorithm).
#ifndef ZEK_SUPPORT_WORKLOADS_H
#define ZEK_SUPPORT_WORKLOADS_H

#include "zemint.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zekwork {

enum class Kind { kIdle, kFx8, kFx256, kTones, kMixed };

inline const char* name(Kind k)
{
    switch (k) {
    case Kind::kIdle: return "idle";
    case Kind::kFx8: return "fx8";
    case Kind::kFx256: return "fx256";
    case Kind::kTones: return "tones";
    case Kind::kMixed: return "mixed";
    }
    return "?";
}

inline const Kind kAll[] = {Kind::kIdle, Kind::kFx8, Kind::kFx256, Kind::kTones, Kind::kMixed};

// The memory a workload's state points into; it must outlive every render.
struct Memory {
    std::vector<uint8_t> fx;                  // effect data, all slots share it
    std::vector<std::vector<int16_t>> waves;  // the tone tables' waveforms
    std::vector<_NOTE> score;
    std::vector<int> slots;  // the slots that play
};

// Deterministic, so every run renders the same samples.
struct Lcg {
    uint32_t s;
    uint32_t next()
    {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
};

// About 95 seconds of effect data: a few integer waves and noise, so every
// slot plays different samples from its own offset.
inline void makeEffects(Memory& m, int amplitude)
{
    const size_t samples = 2u << 20;
    m.fx.resize(samples * 2 + 64);
    Lcg r{12345};
    for (size_t i = 0; i < samples; ++i) {
        const int tri =
            static_cast<int>(i % 200) < 100 ? static_cast<int>(i % 100) * 2 - 100 : 100 - static_cast<int>(i % 100) * 2;
        const int saw = static_cast<int>(i % 73) * 2 - 73;
        const int noise = static_cast<int>(r.next() % 101) - 50;
        const int v = (tri * 6 + saw * 5 + noise * 4) * amplitude / 1300;
        const auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
        m.fx[2 * i] = static_cast<uint8_t>(u);
        m.fx[2 * i + 1] = static_cast<uint8_t>(u >> 8);
    }
}

// Slot e plays a 1 MiB effect from its own place in the shared data; loaded
// effect files put the samples 8 bytes into the file, so the data is 2-byte
// aligned but its 16-byte alignment varies.
inline void playSlot(Memory& m, _EFF* eff, int slot, int index)
{
    _EFF& e = eff[slot];
    const uint32_t size = 1u << 20;
    const size_t room = m.fx.size() - 64 - size;
    const size_t off = (static_cast<size_t>(index) * 1000003u * 2u) % room;
    e.dat = m.fx.data() + (off & ~static_cast<size_t>(1));
    e.size = size;
    e.pos = 0;
    e.flag = 1;
    m.slots.push_back(slot);
}

// Tone table sets: key k has a waveform of max(20, 400 / 2^(k/12)) entries
// (110 Hz up to 2205 Hz); set 0 square, 1 saw, 2 triangle, 3 noise; small
// sample values, since channel and master gains multiply them.
inline void makeTones(Memory& m, int16_t** tone[4])
{
    m.waves.clear();
    m.waves.reserve(4 * ZEK_KEYS);
    Lcg r{777};
    for (int t = 0; t < 4; ++t) {
        for (int k = 0; k < ZEK_KEYS; ++k) {
            int len = 400;
            for (int i = 0; i < k; ++i) len = len * 944 / 1000;  // a semitone down
            if (len < 20) len = 20;
            std::vector<int16_t> w(static_cast<size_t>(len) + 1);
            w[0] = static_cast<int16_t>(len);
            for (int i = 0; i < len; ++i) {
                int v = 0;
                switch (t) {
                case 0: v = i < len / 2 ? 20 : -20; break;
                case 1: v = i * 40 / len - 20; break;
                case 2: v = i < len / 2 ? i * 80 / len - 20 : 60 - i * 80 / len; break;
                default: v = static_cast<int>(r.next() % 41) - 20; break;
                }
                w[static_cast<size_t>(i) + 1] = static_cast<int16_t>(v);
            }
            m.waves.push_back(std::move(w));
            tone[t][k] = m.waves.back().data();
        }
    }
}

inline _NOTE ev(uint8_t type, uint8_t ch, uint32_t val, uint8_t set = 0, uint8_t key = 0)
{
    return _NOTE{type, ch, set, key, val};
}

// An endless score that keeps all six channels busy: per step of 2756 samples
// (an eighth of a second) notes start with short attacks, are held, and are
// released into the next step; channel 4 sweeps down fast like a drum, channel
// 5 slides slowly; the master volume is restored at the top of every loop and
// the host's fade pulls it down across the loop.
inline void makeScore(Memory& m)
{
    auto& s = m.score;
    s.clear();
    s.push_back(ev(NOTE_NOP, 0, 0));  // the jump target; play resumes after it
    s.push_back(ev(NOTE_MVOL, 0, 96));
    const uint32_t env1[6] = {300, 120, 800, 200, 40, 500};
    const uint32_t env2[6] = {2000, 1200, 4000, 1500, 900, 3000};
    const uint32_t vol[6] = {9, 7, 6, 8, 10, 5};
    for (uint8_t c = 0; c < 6; ++c) {
        s.push_back(ev(NOTE_ENV1, c, env1[c]));
        s.push_back(ev(NOTE_ENV2, c, env2[c]));
        s.push_back(ev(NOTE_VOL, c, vol[c]));
    }
    s.push_back(ev(NOTE_PDOWN, 4, 40));
    s.push_back(ev(NOTE_PDOWN, 5, 400));
    const uint8_t melody[16] = {12, 16, 19, 24, 19, 16, 14, 17, 21, 26, 21, 17, 12, 19, 24, 28};
    for (int step = 0; step < 16; ++step) {
        const uint8_t k = melody[step];
        s.push_back(ev(NOTE_KEYON, 0, 0, 0, k));
        s.push_back(ev(NOTE_KEYON, 1, 0, 1, static_cast<uint8_t>(k + 12)));
        if (step % 2 == 0) s.push_back(ev(NOTE_KEYON, 2, 0, 2, static_cast<uint8_t>(k - 12)));
        s.push_back(ev(NOTE_KEYON, 3, 0, 1, static_cast<uint8_t>(k + 7)));
        s.push_back(ev(NOTE_KEYON, 4, 0, 3, 30));
        if (step % 4 == 0) s.push_back(ev(NOTE_KEYON, 5, 0, 0, static_cast<uint8_t>(k + 24)));
        s.push_back(ev(NOTE_WAIT, 0, 1378));
        s.push_back(ev(NOTE_KEYOFF, 1, 0));
        s.push_back(ev(NOTE_KEYOFF, 4, 0));
        s.push_back(ev(NOTE_WAIT, 0, 900));
        s.push_back(ev(NOTE_KEYOFF, 0, 0));
        s.push_back(ev(NOTE_KEYOFF, 3, 0));
        if (step % 2 == 1) s.push_back(ev(NOTE_KEYOFF, 2, 0));
        if (step % 4 == 3) s.push_back(ev(NOTE_KEYOFF, 5, 0));
        s.push_back(ev(NOTE_WAIT, 0, 478));
    }
    s.push_back(ev(NOTE_JUMP, 0, 0));
}

inline void startScore(Memory& m, _PSG& psg)
{
    std::memset(&psg, 0, sizeof psg);
    psg.notes = m.score.data();
    psg.play = 1;
    psg.fade = 600;
}

// Sets a workload up on the given state (the engine's globals or a copy).
inline void setup(Kind k, Memory& m, _EFF* eff, _PSG& psg, int16_t** tone[4])
{
    std::memset(eff, 0, sizeof(_EFF) * ZEK_SLOTS);
    std::memset(&psg, 0, sizeof psg);
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < ZEK_KEYS; ++i) tone[t][i] = nullptr;
    switch (k) {
    case Kind::kIdle: break;
    case Kind::kFx8:
        makeEffects(m, 6000);
        for (int i = 0; i < 8; ++i) playSlot(m, eff, i * 32 + 3, i);
        break;
    case Kind::kFx256:
        makeEffects(m, 2500);
        for (int i = 0; i < ZEK_SLOTS; ++i) playSlot(m, eff, i, i);
        break;
    case Kind::kTones:
        makeTones(m, tone);
        makeScore(m);
        startScore(m, psg);
        break;
    case Kind::kMixed:
        makeEffects(m, 3000);
        for (int i = 0; i < 16; ++i) playSlot(m, eff, i * 13, i);
        makeTones(m, tone);
        makeScore(m);
        startScore(m, psg);
        break;
    }
}

// What the game does between buffers: effects that ran out are started
// again, so the workload stays the same however long it runs.
inline void between(const Memory& m, _EFF* eff)
{
    for (int i : m.slots)
        if (eff[i].flag == 0) eff[i].flag = 2;
}

}  // namespace zekwork

#endif
