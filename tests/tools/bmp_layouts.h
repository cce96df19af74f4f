// SPDX-License-Identifier: Zlib
// 8-bit BMP files in the layouts paint tools write: info headers longer than
// 40 bytes, palettes of fewer than 256 entries, the pixels right behind them.
// The layout tests convert them; zekbmp_layouts writes the same files for the
// comparison with Pillow's reading (zekbmp_pillow.py).
#ifndef ZEK_TESTS_BMP_LAYOUTS_H
#define ZEK_TESTS_BMP_LAYOUTS_H

#include "tool_test.h"

#include <string>
#include <vector>

namespace zektest {

// Palette entry i: every byte differs from its neighbours' and none is grey,
// so a shifted or reordered palette shows and Pillow keeps it as a palette.
inline void putEntry(Bytes& b, size_t at, uint32_t i)
{
    b[at + 0] = static_cast<unsigned char>(i);
    b[at + 1] = static_cast<unsigned char>(255 - i);
    b[at + 2] = static_cast<unsigned char>(i * 3 + 7);
    b[at + 3] = static_cast<unsigned char>(i ^ 0x5A);
}

// The palette index at column x, row y from the top.
inline unsigned char indexAt(int x, int y, uint32_t entries)
{
    return static_cast<unsigned char>(uint32_t(x * 31 + y * 17 + 1) % entries);
}

// A w x h image whose headers agree: an info header of infoSize bytes (past
// the first 40 a pattern, as colour masks and colour space would be), then
// `entries` palette entries, then the rows bottom-up, padded with 0xEE.
inline Bytes layoutBmp(int w, int h, uint32_t infoSize, uint32_t entries, uint32_t colorsUsed)
{
    const uint32_t stride = (uint32_t(w) + 3) & ~3u;
    const uint32_t offset = 14 + infoSize + 4 * entries;
    Bytes b(offset + stride * uint32_t(h), 0xEE);
    putTag(b, 0, "BM", 2);
    put32(b, 2, uint32_t(b.size()));
    put32(b, 6, 0);
    put32(b, 10, offset);
    put32(b, 14, infoSize);
    put32(b, 18, uint32_t(w));
    put32(b, 22, uint32_t(h));
    put16(b, 26, 1);
    put16(b, 28, 8);
    put32(b, 30, 0);
    put32(b, 34, stride * uint32_t(h));
    put32(b, 38, 2835);
    put32(b, 42, 2835);
    put32(b, 46, colorsUsed);
    put32(b, 50, 0);
    for (uint32_t k = 40; k < infoSize; ++k) b[14 + k] = static_cast<unsigned char>(0xC0 | (k & 0x3F));
    for (uint32_t i = 0; i < entries; ++i) putEntry(b, 14 + infoSize + 4 * i, i);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b[offset + uint32_t(h - 1 - y) * stride + uint32_t(x)] = indexAt(x, y, entries);
    return b;
}

// What zekbmp makes of it: the entries, zeros for the rest of the palette.
inline Bytes layoutChr(int w, int h, uint32_t entries)
{
    Bytes c(1028 + size_t(w) * size_t(h), 0);
    putTag(c, 0, "SZ", 2);
    c[2] = static_cast<unsigned char>(w - 1);
    c[3] = static_cast<unsigned char>(h - 1);
    for (uint32_t i = 0; i < entries; ++i) putEntry(c, 4 + 4 * i, i);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) c[1028 + size_t(y) * size_t(w) + size_t(x)] = indexAt(x, y, entries);
    return c;
}

// What zekbmp makes of a file read in a given layout: the bytes from
// paletteAt to pixelsAt as the palette (zeros after them), the rows at pixelsAt.
inline Bytes chrOf(const Bytes& bmp, int w, int h, size_t paletteAt, size_t pixelsAt)
{
    const size_t stride = (size_t(w) + 3) & ~size_t(3);
    Bytes c = {'S', 'Z', static_cast<unsigned char>(w - 1), static_cast<unsigned char>(h - 1)};
    c.insert(c.end(), bmp.begin() + ptrdiff_t(paletteAt), bmp.begin() + ptrdiff_t(pixelsAt));
    c.resize(4 + 1024, 0);
    for (int row = h - 1; row >= 0; --row) {
        auto start = bmp.begin() + ptrdiff_t(pixelsAt + size_t(row) * stride);
        c.insert(c.end(), start, start + w);
    }
    return c;
}

struct LayoutFile {
    std::string name;
    Bytes bmp;
    Bytes chr;  // the expected output
};

// Names the file in test listings instead of dumping its bytes.
inline void PrintTo(const LayoutFile& f, std::ostream* os) { *os << f.name; }

// Every header length tools write (the plain 40 bytes, the 52 and 56 of the
// colour-mask versions, V4's 108, V5's 124) with palettes of 1, 2, 16, 252
// and 256 entries, the last both counted and left at 0.
inline std::vector<LayoutFile> consistentLayouts()
{
    struct Palette {
        uint32_t entries, colorsUsed;
    };
    std::vector<LayoutFile> files;
    for (uint32_t infoSize : {40u, 52u, 56u, 108u, 124u}) {
        for (Palette p :
             {Palette{1, 1}, Palette{2, 2}, Palette{16, 16}, Palette{252, 252}, Palette{256, 256}, Palette{256, 0}}) {
            files.push_back({"info" + std::to_string(infoSize) + "_colors" + std::to_string(p.entries) + "_used" +
                                 std::to_string(p.colorsUsed),
                             layoutBmp(5, 3, infoSize, p.entries, p.colorsUsed), layoutChr(5, 3, p.entries)});
        }
    }
    return files;
}

}  // namespace zektest

#endif
