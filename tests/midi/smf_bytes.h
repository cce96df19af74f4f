// SPDX-License-Identifier: Zlib
// MIDI files built byte by byte for the tests: chunks, delta times and events
// as the file format lays them out, so that a test can write any fault.
#ifndef ZEK_MIDI_TEST_SMF_BYTES_H
#define ZEK_MIDI_TEST_SMF_BYTES_H

#include <cstdint>
#include <initializer_list>
#include <string>

namespace smfbytes {

inline std::string raw(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes) s += char(b);
    return s;
}

inline std::string be(uint32_t v, int n)
{
    std::string s;
    for (int i = n - 1; i >= 0; --i) s += char(v >> (8 * i));
    return s;
}

inline std::string delta(uint32_t v)
{
    std::string s(1, char(v & 0x7f));
    while (v >>= 7) s.insert(s.begin(), char(0x80 | (v & 0x7f)));
    return s;
}

inline std::string header(int format, int tracks, int division)
{
    return "MThd" + be(6, 4) + be(uint32_t(format), 2) + be(uint32_t(tracks), 2) + be(uint32_t(division), 2);
}

// A track chunk around events; `end` adds the end-of-track event.
inline std::string track(const std::string& events, bool end = true)
{
    const std::string body = events + (end ? raw({0, 0xFF, 0x2F, 0}) : "");
    return "MTrk" + be(uint32_t(body.size()), 4) + body;
}

inline std::string on(uint32_t dt, int ch, int key, int velocity = 100)
{
    return delta(dt) + raw({0x90 | ch, key, velocity});
}

inline std::string off(uint32_t dt, int ch, int key) { return delta(dt) + raw({0x80 | ch, key, 64}); }

inline std::string tempo(uint32_t dt, uint32_t us) { return delta(dt) + raw({0xFF, 0x51, 3}) + be(us, 3); }

inline std::string meter(uint32_t dt, int beats, int unitLog2)
{
    return delta(dt) + raw({0xFF, 0x58, 4, beats, unitLog2, 24, 8});
}

inline std::string program(uint32_t dt, int ch, int p) { return delta(dt) + raw({0xC0 | ch, p}); }

inline std::string name(const std::string& text)
{
    return delta(0) + raw({0xFF, 0x03}) + delta(uint32_t(text.size())) + text;
}

}  // namespace smfbytes

#endif
