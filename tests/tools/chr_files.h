// SPDX-License-Identifier: Zlib
// Character-graphics files for the zekchr tests, byte by byte.
#ifndef ZEK_TESTS_CHR_FILES_H
#define ZEK_TESTS_CHR_FILES_H

#include "tool_test.h"

namespace zektest {

// A w x h file. Entry e is blue e, green 255 - e, red 128: all differ and
// none is black. Pixel i is pixels[i], or i mod 256 when `pixels` is empty.
inline Bytes chrFile(int w, int h, const Bytes& pixels)
{
    Bytes f{'S', 'Z', static_cast<unsigned char>(w - 1), static_cast<unsigned char>(h - 1)};
    for (int e = 0; e < 256; ++e)
        f.insert(f.end(), {static_cast<unsigned char>(e), static_cast<unsigned char>(255 - e), 128, 0});
    for (int i = 0; i < w * h; ++i) f.push_back(pixels.empty() ? static_cast<unsigned char>(i) : pixels[size_t(i)]);
    return f;
}

// Sets entry e of a file to the colour 0xRRGGBB.
inline void setEntry(Bytes& f, int e, uint32_t rgb)
{
    f[4 + 4 * size_t(e)] = static_cast<unsigned char>(rgb);
    f[5 + 4 * size_t(e)] = static_cast<unsigned char>(rgb >> 8);
    f[6 + 4 * size_t(e)] = static_cast<unsigned char>(rgb >> 16);
}

}  // namespace zektest

#endif
