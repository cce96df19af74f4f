// SPDX-License-Identifier: Zlib
#include "view.h"

#include <algorithm>

namespace zek::chr {

namespace {

// Brightness as the eye weighs red, green and blue (ITU-R BT.601), times 1000.
int luma(const Picture& picture, int e)
{
    const uint8_t* p = picture.palette + 4 * e;
    // The weights add up to 1000, so white gives 255000, well inside an int.
    return 299 * p[2] + 587 * p[1] + 114 * p[0];
}

void fill(Canvas& c, int x0, int y0, int w, int h, uint8_t index)
{
    // Nothing is clipped: the rectangle must lie inside the canvas.
    for (int y = y0; y < y0 + h; ++y) std::fill_n(c.pixels.begin() + (y * c.width + x0), w, index);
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
    // Starting at -1 lets entry 0 be taken even at distance 0, so a palette of one brightness
    // gives 0, whatever e is.
    int best = 0, distance = -1;
    for (int k = 0; k < 256; ++k) {
        const int d = std::abs(luma(picture, k) - luma(picture, e));
        if (d > distance) best = k, distance = d;
    }
    return best;
}

Canvas view(const Picture& picture, int scale, bool sheet)
{
    const int w = picture.width * scale, h = picture.height * scale;
    const int side = 16 * kCell;
    Canvas c;
    // With a sheet, a 32 x 32 picture at scale 2 makes a canvas 64 + 8 + 256 = 328 wide and
    // max(64, 256) = 256 high.
    c.width = sheet ? w + kSwatchAt + side : w;
    c.height = sheet ? std::max(h, side) : h;
    c.pixels.assign(size_t(c.width) * size_t(c.height), uint8_t(darkest(picture)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            c.pixels[size_t(y) * size_t(c.width) + size_t(x)] =
                picture.pixels[size_t(y / scale) * size_t(picture.width) + size_t(x / scale)];
    if (!sheet) return c;

    bool used[256] = {};
    for (uint8_t p : picture.pixels) used[p] = true;
    for (int e = 0; e < 256; ++e) {
        // Entry 37 lands in column 5, row 2: x = w + 8 + 80, y = 32.
        const int x = w + kSwatchAt + e % 16 * kCell, y = e / 16 * kCell;
        fill(c, x + 1, y + 1, kCell - 2, kCell - 2, uint8_t(e));
        // The mark is drawn after the cell's colour, which would otherwise cover it.
        if (used[e])
            fill(c, x + kMarkAt, y + kMarkAt, kMarkEnd - kMarkAt, kMarkEnd - kMarkAt, uint8_t(contrasting(picture, e)));
    }
    return c;
}

}  // namespace zek::chr
