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
    kNotIndexed,  // grey, grey with alpha, RGB or RGBA pixels of more than 256 colours, or 16-bit samples
                  // that 8 bits do not hold
    kTooLarge,    // wider or taller than kMaxSide
    kAnimated     // an animated PNG (acTL): more than the one picture read
};

// A PNG's picture, or why there is none.
struct PngRead {
    PngFault fault = PngFault::kNone;
    std::string why;               // with a fault: what is wrong, one line without its end
    Picture picture;               // without a fault: palette padded to 256 entries with 0, reserved bytes 0
    int entries = 0;               // palette entries the file holds (colours found, for grey and RGB), 1 to 256
    bool indexed = true;           // the pixels were palette indices; else grey or RGB, given a palette here
    std::vector<int> transparent;  // entries less than opaque: tRNS, or alpha below 255 for grey and RGB
    std::vector<int> clear;        // of those, the fully transparent ones (alpha 0)
    int longTrns = 0;              // tRNS entries past the palette (libpng drops such a chunk; its first
                                   // `entries` are kept here)
    std::vector<int> beyond;       // entries the pixels use past the file's palette (black here)
};

// Reads a PNG of at most 256 x 256: indexed at any bit depth (1, 2, 4, 8),
// its palette and indices as they are; grey and RGB, with or without alpha,
// of at most 256 colours, as a palette in the order the colours first appear
// (rows from the top, left to right) and the indices into it. Every fully
// transparent grey or RGB pixel is one colour, the first one's. Interlaced or
// not. Every checksum is checked: a damaged chunk of any kind is kBroken.
// Chunks other than the header, palette, tRNS and image data are read past;
// an animation control chunk (acTL) is kAnimated. Any thread.
PngRead fromPng(const uint8_t* data, size_t size);

// `canvas` as an 8-bit indexed PNG whose palette is the 256 entries of
// `palette` (blue, green, red, reserved; the reserved byte has no place in a
// PNG); entry `transparent` (0 to 255, or -1 for none) fully transparent
// through tRNS. False with `why` when libpng fails. Any thread.
bool toPng(const Canvas& canvas, const uint8_t (&palette)[kPaletteBytes], std::vector<uint8_t>& out, std::string& why,
           int transparent = -1);

}  // namespace zek::chr

#endif
