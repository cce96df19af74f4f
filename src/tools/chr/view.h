// SPDX-License-Identifier: Zlib
// A picture laid out for looking at: enlarged by whole pixels and, for a
// sheet, with its palette beside it as a 16 x 16 swatch whose used entries
// carry a mark. Every pixel is an entry of the picture's own palette, so the
// result is written with that palette and the picture keeps its indices.
#ifndef ZEK_CHR_VIEW_H
#define ZEK_CHR_VIEW_H

#include "chr.h"

namespace zek::chr {

constexpr int kMaxScale = 16;  // largest --scale
constexpr int kCell = 16;      // side of a swatch cell, in pixels
constexpr int kSwatchAt = 8;   // pixels between the picture and the swatch
constexpr int kMarkAt = 6;     // a used entry's mark: the cell's pixels kMarkAt ..
constexpr int kMarkEnd = 10;   // .. kMarkEnd - 1 across and down

// Indices in rows from the top down.
struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height
};

// Frames of a sheet: the picture cut into frameW x frameH tiles (both
// dividing its sides), numbered from 0 along the rows from the top left.
struct Frames {
    int width = 0;  // 0: no frames
    int height = 0;
};

constexpr int kLabel = 7;  // rows above a frame for its number: 5-pixel digits, a row of space either side

// The picture enlarged `scale` times (1 to kMaxScale) at the top left; with
// `sheet`, the swatch kSwatchAt pixels to its right: entry k in the cell at
// column k % 16, row k / 16, a 1-pixel border of the background around its
// colour, and the mark in the entry that differs most in brightness when the
// picture uses k. The background (the border, the gap, what neither covers)
// is the darkest entry. With `frames` (a sheet only) the frames stand apart:
// a 1-pixel grid around each, kLabel rows above each inside the grid with
// its number, both in the entry that differs most from the background; and
// every swatch cell carries its index in 3 x 5 digits at its top left, in
// the entry that differs most from it. Any thread.
Canvas view(const Picture& picture, int scale, bool sheet, Frames frames = {});

// The darkest entry and the one that differs most in brightness from entry
// `e`; ties go to the lower index. Any thread.
int darkest(const Picture& picture);
int contrasting(const Picture& picture, int e);

}  // namespace zek::chr

#endif
