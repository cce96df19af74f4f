// SPDX-License-Identifier: Zlib
// Indexed PNG files in memory, through libpng: a PNG read into a picture with
// its palette and indices as they are, and a canvas written as an 8-bit
// indexed PNG with a 256-entry palette. No I/O, no globals.
#ifndef ZEK_CHR_PNGFILE_H
#define ZEK_CHR_PNGFILE_H

#include "chr.h"
#include "view.h"

namespace zek::chr {

// Why a PNG is refused.
enum class PngFault {
    kNone,
    kBroken,      // not a PNG, or damaged: cut short, a bad checksum, bad compressed data
    kNotIndexed,  // grey, grey with alpha, RGB or RGBA pixels
    kTooLarge     // wider or taller than kMaxSide
};

// A PNG's picture, or why there is none.
struct PngRead {
    PngFault fault = PngFault::kNone;
    std::string why;               // with a fault: what is wrong, one line without its end
    Picture picture;               // without a fault: palette padded to 256 entries with 0, reserved bytes 0
    int entries = 0;               // palette entries the file holds, 1 to 256
    std::vector<int> transparent;  // entries that the file's tRNS makes less than opaque
    std::vector<int> beyond;       // entries the pixels use past the file's palette (black here)
};

// Reads an indexed PNG of any bit depth (1, 2, 4, 8), interlaced or not.
// Every checksum is checked: a damaged chunk of any kind is kBroken. Chunks
// other than the header, palette, tRNS and image data are read past. Any thread.
PngRead fromPng(const uint8_t* data, size_t size);

// `canvas` as an 8-bit indexed PNG whose palette is the 256 entries of
// `palette` (blue, green, red, reserved; the reserved byte has no place in a
// PNG). False with `why` when libpng fails. Any thread.
bool toPng(const Canvas& canvas, const uint8_t (&palette)[kPaletteBytes], std::vector<uint8_t>& out, std::string& why);

}  // namespace zek::chr

#endif
