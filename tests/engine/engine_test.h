// SPDX-License-Identifier: Zlib
// Helpers shared by the engine suites: they drive the engine only through
// zekbuf, on the recording test host.
#ifndef ZEK_ENGINE_TEST_H
#define ZEK_ENGINE_TEST_H

#include "recording_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace zekhost {
inline void PrintTo(const Call& c, std::ostream* os)
{
    const char* name = c.hook == Hook::kPos ? "pos" : c.hook == Hook::kFlag ? "flag" : "mute";
    *os << name << "(" << c.slot << ", " << c.value << ")";
}
}  // namespace zekhost

struct Engine : ::testing::Test {
    void SetUp() override { zekhost::reset(); }
    void TearDown() override { zekhost::reset(); }
};

// Little-endian sample bytes, as a slot's data or a buffer holds them.
inline std::vector<uint8_t> le(const std::vector<int16_t>& s)
{
    std::vector<uint8_t> b;
    for (int16_t v : s) {
        b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) & 0xff));
        b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    }
    return b;
}

inline std::vector<int16_t> samples(const std::vector<uint8_t>& b)
{
    std::vector<int16_t> s;
    for (size_t i = 0; i + 1 < b.size(); i += 2)
        s.push_back(static_cast<int16_t>(static_cast<uint16_t>(b[i] | (b[i + 1] << 8))));
    return s;
}

// One zekbuf call over a buffer of n samples that starts out as garbage.
inline std::vector<int16_t> render(size_t n)
{
    std::vector<uint8_t> buf(2 * n, 0xA5);
    zekbuf(buf.data(), buf.size());
    return samples(buf);
}

inline _NOTE ev(uint8_t type, uint8_t op1 = 0, uint32_t val = 0) { return _NOTE{type, op1, 0, 0, val}; }
inline _NOTE keyon(uint8_t ch, uint8_t set, uint8_t key) { return _NOTE{NOTE_KEYON, ch, set, key, 0}; }
inline _NOTE rest(uint32_t n) { return ev(NOTE_WAIT, 0, n); }

// Runs exactly one score step: a zero-length buffer with waitTime 0 asks the
// sequencer once and stores its result in waitTime, rendering nothing.
inline uint32_t step()
{
    _psg.waitTime = 0;
    uint8_t none = 0;
    zekbuf(&none, 0);
    return _psg.waitTime;
}

#endif
