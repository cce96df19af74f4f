// SPDX-License-Identifier: Zlib
// The WAV header of the engine's output, so that a host can keep what it
// rendered in a file that zekwav and any audio tool read.
#include "zekhost.h"

#include <cstring>

namespace {

void put16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put32(uint8_t* p, uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

}  // namespace

extern "C" void zek_wav_header(uint8_t* h, uint32_t data_bytes)
{
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + data_bytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);  // PCM
    put16(h + 22, 1);  // mono
    put32(h + 24, ZEK_RATE);
    put32(h + 28, 2 * ZEK_RATE);  // bytes per second
    put16(h + 32, 2);             // bytes per sample frame
    put16(h + 34, 16);            // bits per sample
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data_bytes);
}
