// SPDX-License-Identifier: Zlib
// An effect's level, set by a copy of its samples: the engine mixes a slot's
// data as it stands, so a level of its own costs the audio side nothing.
#include "zekhost.h"

bool zek_effect_gain(uint8_t* dst, const uint8_t* src, uint32_t size, uint32_t level)
{
    if (size % 2 != 0 || ((dst == nullptr || src == nullptr) && size != 0)) return false;
    for (uint32_t i = 0; i < size; i += 2) {
        const auto s = int16_t(uint16_t(src[i] | src[i + 1] << 8));
        // Truncated towards zero like every gain of the engine, then clamped.
        int64_t v = int64_t{s} * level / ZEK_GAIN_UNIT;
        v = v > 32767 ? 32767 : v < -32768 ? -32768 : v;
        const auto u = uint16_t(int16_t(v));
        dst[i] = uint8_t(u);
        dst[i + 1] = uint8_t(u >> 8);
    }
    return true;
}
