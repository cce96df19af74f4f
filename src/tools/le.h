// SPDX-License-Identifier: Zlib
// The little-endian fields of the converters' inputs, read bytewise: a header
// block has no alignment, and the machine may be big- or little-endian.
#ifndef ZEK_TOOLS_LE_H
#define ZEK_TOOLS_LE_H

#include <cstdint>

namespace zek::tools {

inline uint32_t le16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

inline uint32_t le32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A 32-bit field as a signed number (BMP sizes; the WAV report shows fields so),
// spelt out so that it does not hang on how the compiler narrows unsigned values.
inline int32_t asSigned(uint32_t v) { return v <= 0x7FFFFFFFu ? int32_t(v) : -int32_t(~v) - 1; }

}  // namespace zek::tools

#endif
