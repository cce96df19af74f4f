// SPDX-License-Identifier: Zlib
#include "zekbmp.h"

#include "convert.h"
#include "le.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace zek::bmp;
using namespace zek::tools;

namespace {

// The longest info header read as such. The format's own headers are 40 to
// 124 bytes long; the bound keeps the offset sum below far from overflow and
// the bytes to read past few. A file that claims a longer one is read in the
// fixed layout, like any file whose headers contradict each other.
const uint32_t kMaxInfoHeader = 65536;

// Where the headers put the palette and the pixels. Files written by paint
// tools carry longer info headers (108 and 124 bytes are common) and palettes
// of fewer than 256 entries; when the pixel-data offset agrees with the header
// size and the colours-used count, that layout is read. Headers that
// contradict each other say nothing reliable, so those files are read in the
// fixed layout: a 40-byte info header, 256 entries, the pixels at 1078.
struct Layout {
    uint32_t infoSize;  // bytes of info header, 40 to kMaxInfoHeader
    uint32_t entries;   // palette entries, 1 to 256
};

Layout layoutOf(const unsigned char* fileHeader, const unsigned char* infoHeader)
{
    const uint32_t infoSize = le32(infoHeader);
    const uint32_t used = le32(infoHeader + 32);
    const uint32_t entries = used == 0 ? kPaletteSize : used;
    if (infoSize < 40 || infoSize > kMaxInfoHeader || entries > kPaletteSize ||
        le32(fileHeader + 10) != 14 + infoSize + 4 * entries)
        return {40, kPaletteSize};
    return {infoSize, entries};
}

}  // namespace

int zekbmp(int argc, char** argv)
{
    int step = 0;
    Run run;
    unsigned char fileHeader[14];
    unsigned char infoHeader[40];
    unsigned char rest[256];                       // the info header past its first 40 bytes, dropped
    unsigned char palette[4 * kPaletteSize] = {};  // entries past the file's palette stay 0
    unsigned char head[4];
    int32_t width = 0;
    int32_t height = 0;
    uint32_t stride = 0;
    uint32_t size = 0;
    Layout layout = {40, kPaletteSize};
    uint32_t skip = 0;
    uint32_t part = 0;

    do {
        ++step;  // kUsage
        if (!enough(argc, "usage: zekbmp input(bmp) output(chr)")) break;

        ++step;  // kOpenInput
        if (!openInput(run, argv[1])) break;

        ++step;  // kShortFileHeader
        if (!readAll(run.in, fileHeader, sizeof fileHeader, "Invalid file header.")) break;

        ++step;  // kNotBm
        if (!check(fileHeader[0] == 'B' && fileHeader[1] == 'M', "Invalid file header.")) break;

        ++step;  // kShortInfoHeader
        if (!readAll(run.in, infoHeader, sizeof infoHeader, "Invalid file header.")) break;
        // The rest of a longer info header (colour masks, colour space) means
        // nothing for uncompressed 8-bit pixels: read past, a block at a time.
        layout = layoutOf(fileHeader, infoHeader);
        for (skip = layout.infoSize - 40; skip > 0; skip -= part) {
            part = skip < sizeof rest ? skip : uint32_t(sizeof rest);
            if (fread(rest, 1, part, run.in) != part) break;
        }
        if (!check(skip == 0, "Invalid file header.")) break;

        ++step;  // kBadSize
        width = asSigned(le32(infoHeader + 4));
        height = asSigned(le32(infoHeader + 8));
        if (!check(width >= 1 && width <= kMaxSide && height >= 1 && height <= kMaxSide,
                   "Size too large. (MAX:256x256)"))
            break;

        ++step;  // kNot8Bit
        if (!check(le16(infoHeader + 14) == 8, "This program supports only 8bit color.")) break;

        ++step;  // kCompressed
        if (!check(le32(infoHeader + 16) == 0, "This program supports only none-compress type.")) break;

        ++step;  // kNoMemory
        // Stored rows are padded to a multiple of 4 bytes. An image-size field
        // too small to hold the rows (0 is legal for uncompressed images and
        // common in practice) is replaced by the size the dimensions give, so
        // every row written below lies inside the buffer.
        stride = (uint32_t(width) + 3u) & ~3u;
        size = le32(infoHeader + 20);
        if (size < (uint32_t(height) - 1u) * stride + uint32_t(width)) size = stride * uint32_t(height);
        run.buf = static_cast<unsigned char*>(malloc(size));
        if (!check(run.buf != nullptr, "Memory allocation error.")) break;

        ++step;  // kShortPalette
        if (!readAll(run.in, palette, 4 * layout.entries, "Could not read pallete data.")) break;

        ++step;  // kShortPixels
        if (!readAll(run.in, run.buf, size, "Could not read graphic data.")) break;

        ++step;  // kOpenOutput
        if (!openOutput(run, argv[1], argv[2])) break;

        ++step;  // kWriteHead
        head[0] = 'S';
        head[1] = 'Z';
        head[2] = static_cast<unsigned char>(width - 1);
        head[3] = static_cast<unsigned char>(height - 1);
        if (!writeAll(run.out, head, sizeof head, "Could not write size data.")) break;

        ++step;  // kWritePalette
        if (!writeAll(run.out, palette, sizeof palette, "Could not write palette data.")) break;

        ++step;  // kWritePixels
        // BMP rows run bottom-up; the character graphics run top-down.
        {
            int32_t r = height - 1;
            while (r >= 0 && fwrite(run.buf + uint32_t(r) * stride, 1, uint32_t(width), run.out) == uint32_t(width))
                --r;
            if (!check(r < 0, "Could not write graphic data.")) break;
        }

        static_assert(kWritePixels == 15, "a status per step, in the order they run");
        step = kDone;
    } while (false);
    return step;
}
