// SPDX-License-Identifier: Zlib
#include "view.h"

#include <algorithm>
#include <string>

namespace zek::chr {

namespace {

// Brightness as the eye weighs red, green and blue (ITU-R BT.601), times 1000.
int luma(const Picture& picture, int e)
{
    // Palette entries are four bytes in the order blue, green, red, reserved, so p[2] is red. The
    // weights add up to 1000, which keeps the result within 0 to 255000.
    const uint8_t* p = picture.palette + 4 * e;
    return 299 * p[2] + 587 * p[1] + 114 * p[0];
}

void fill(Canvas& c, int x0, int y0, int w, int h, uint8_t index)
{
    // Nothing is clipped here: the caller must keep the rectangle inside the canvas.
    for (int y = y0; y < y0 + h; ++y) std::fill_n(c.pixels.begin() + (y * c.width + x0), w, index);
}

// Digits 3 pixels wide and 5 tall, a row of bits each (bit 2 the left column).
const uint8_t kDigits[10][5] = {{7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7}, {5, 5, 7, 1, 1},
                                {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};

// `n` in digits from (x0, y0), 4 pixels a digit, cut at x0 + room.
void number(Canvas& c, int x0, int y0, int room, int n, uint8_t index)
{
    const std::string text = std::to_string(n);
    for (size_t d = 0; d < text.size(); ++d)
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 3; ++x) {
                const int px = x0 + int(d) * 4 + x;
                // Bit 2 - x picks the column. Only the right edge is cut, pixel by pixel: with a
                // room of 7, the number 137 shows its 1 and 3 and loses the 7, which would start
                // at offset 8.
                if (px < x0 + room && kDigits[text[d] - '0'][y] >> (2 - x) & 1)
                    c.pixels[size_t(y0 + y) * size_t(c.width) + size_t(px)] = index;
            }
}

// The picture's frames apart, in their grid, from the top left: returns the
// width taken.
int framed(Canvas& c, const Picture& picture, int scale, Frames f, uint8_t line)
{
    const int across = picture.width / f.width, down = picture.height / f.height;
    const int w = f.width * scale, h = f.height * scale;
    for (int r = 0; r < down; ++r)
        for (int k = 0; k < across; ++k) {
            // Neighbours share one grid line, hence the pitch of w + 1. With 16x16 frames at scale
            // 2, the second frame starts at x 34 and the second row at y 48.
            const int x0 = 1 + k * (w + 1), y0 = 1 + kLabel + r * (h + kLabel + 1);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    c.pixels[size_t(y0 + y) * size_t(c.width) + size_t(x0 + x)] =
                        picture.pixels[size_t(r * f.height + y / scale) * size_t(picture.width) +
                                       size_t(k * f.width + x / scale)];
            number(c, x0 + 1, y0 - kLabel + 1, w - 1, r * across + k, line);
        }
    // The inclusive bounds draw the closing line after the last row and column.
    for (int r = 0; r <= down; ++r) fill(c, 0, r * (h + kLabel + 1), across * (w + 1) + 1, 1, line);
    for (int k = 0; k <= across; ++k) fill(c, k * (w + 1), 0, 1, down * (h + kLabel + 1) + 1, line);
    return across * (w + 1) + 1;
}

}  // namespace

int darkest(const Picture& picture)
{
    int best = 0;
    for (int e = 1; e < 256; ++e)
        if (luma(picture, e) < luma(picture, best)) best = e;
    return best;
}

int contrasting(const Picture& picture, int e)
{
    // Starting below zero lets entry 0 win even when every entry is equally bright.
    int best = 0, distance = -1;
    for (int k = 0; k < 256; ++k) {
        const int d = std::abs(luma(picture, k) - luma(picture, e));
        if (d > distance) best = k, distance = d;
    }
    return best;
}

Canvas view(const Picture& picture, int scale, bool sheet, Frames frames)
{
    const bool apart = sheet && frames.width > 0 && frames.height > 0;
    int w = picture.width * scale, h = picture.height * scale;
    if (apart) {
        // Must match the grid that framed() draws, or it writes outside the canvas. A 32x32
        // picture in 16x16 frames at scale 2 takes 67 x 81.
        w = picture.width / frames.width * (frames.width * scale + 1) + 1;
        h = picture.height / frames.height * (frames.height * scale + kLabel + 1) + 1;
    }
    const int side = 16 * kCell;
    const uint8_t back = uint8_t(darkest(picture));
    Canvas c;
    c.width = sheet ? w + kSwatchAt + side : w;
    c.height = sheet ? std::max(h, side) : h;
    // Gaps, cell borders and label rows are never drawn later; they are this background showing
    // through.
    c.pixels.assign(size_t(c.width) * size_t(c.height), back);
    if (apart) {
        framed(c, picture, scale, frames, uint8_t(contrasting(picture, back)));
    } else {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                c.pixels[size_t(y) * size_t(c.width) + size_t(x)] =
                    picture.pixels[size_t(y / scale) * size_t(picture.width) + size_t(x / scale)];
    }
    if (!sheet) return c;

    // Counted from the picture, not the canvas, so background pixels mark nothing.
    bool used[256] = {};
    for (uint8_t p : picture.pixels) used[p] = true;
    for (int e = 0; e < 256; ++e) {
        // Entry 37 lands in column 5, row 2.
        const int x = w + kSwatchAt + e % 16 * kCell, y = e / 16 * kCell;
        fill(c, x + 1, y + 1, kCell - 2, kCell - 2, uint8_t(e));
        const uint8_t far = uint8_t(contrasting(picture, e));
        if (used[e]) fill(c, x + kMarkAt, y + kMarkAt, kMarkEnd - kMarkAt, kMarkEnd - kMarkAt, far);
        // The digits fill rows 1 to 5 of the cell and the mark starts at row 6, so they never
        // overlap.
        if (apart) number(c, x + 2, y + 1, kCell - 3, e, far);
    }
    return c;
}

}  // namespace zek::chr
