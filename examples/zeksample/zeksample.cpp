// SPDX-License-Identifier: Zlib
// zeksample: writes the demo's source assets, so the demo needs no download.
//   zeksample wav OUT.wav   a coin pickup sound, 22050 Hz mono 16-bit
//   zeksample bmp OUT.bmp   a 30 x 22 coin sprite, 8 bits per pixel
#include "zekhost.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

void put16(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
}

void put32(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    put16(v, at, x);
    put16(v, at + 2, x >> 16);
}

// Two quick rising tones, the second ringing out: sine plus a little of the
// third harmonic, with a click-free onset.
std::vector<uint8_t> coinWav()
{
    const int rate = ZEK_RATE;
    const double pi = 3.14159265358979323846;
    const int first = rate * 7 / 100, total = rate * 40 / 100;
    std::vector<uint8_t> f(ZEK_WAV_HEADER + 2 * total);
    zek_wav_header(f.data(), uint32_t(2 * total));
    double phase = 0.0;
    for (int i = 0; i < total; ++i) {
        const double freq = i < first ? 987.77 : 1318.51;  // B5, then E6
        phase += 2.0 * pi * freq / rate;
        const double t = double(i < first ? i : i - first) / rate;
        const double env = std::min(1.0, t * 400.0) * (i < first ? 1.0 : std::exp(-t * 9.0));
        const double v = 10000.0 * env * (std::sin(phase) + 0.25 * std::sin(3.0 * phase)) / 1.25;
        put16(f, ZEK_WAV_HEADER + 2 * size_t(i), uint16_t(int16_t(std::lround(v))));
    }
    return f;
}

// A gold coin on a background of palette index 0, shaded from the top left.
// The width is not a multiple of 4, so the stored rows carry padding.
std::vector<uint8_t> coinBmp()
{
    const int w = 30, h = 22, stride = (w + 3) / 4 * 4;
    std::vector<uint8_t> f(1078 + size_t(stride) * h, 0);
    f[0] = 'B';
    f[1] = 'M';
    put32(f, 2, uint32_t(f.size()));
    put32(f, 10, 1078);
    put32(f, 14, 40);
    put32(f, 18, w);
    put32(f, 22, h);
    put16(f, 26, 1);
    put16(f, 28, 8);
    put32(f, 34, uint32_t(stride) * h);
    put32(f, 46, 256);
    // Palette, blue green red reserved: 0 sky blue, 1 dark outline, 2 to 255
    // a ramp from deep gold to pale yellow.
    uint8_t* pal = &f[54];
    pal[0] = 235, pal[1] = 206, pal[2] = 135;
    pal[4] = 20, pal[5] = 40, pal[6] = 60;
    for (int i = 2; i < 256; ++i) {
        const double t = (i - 2) / 253.0;
        pal[4 * i] = uint8_t(20 + 180 * t * t);
        pal[4 * i + 1] = uint8_t(120 + 130 * t);
        pal[4 * i + 2] = uint8_t(190 + 65 * t);
    }
    for (int y = 0; y < h; ++y) {  // y counts from the top
        for (int x = 0; x < w; ++x) {
            const double dx = (x + 0.5 - w / 2.0) / (w / 2.0 - 1.0);
            const double dy = (y + 0.5 - h / 2.0) / (h / 2.0 - 1.0);
            const double r = std::sqrt(dx * dx + dy * dy);
            uint8_t index = 0;
            if (r <= 1.0) {
                const double light = 0.5 - 0.35 * (dx + dy) / std::sqrt(2.0) + (r < 0.7 ? 0.15 : 0.0);
                index = r > 0.88 ? 1 : uint8_t(2 + std::lround(253.0 * std::min(1.0, std::max(0.0, light))));
            }
            f[1078 + size_t(h - 1 - y) * stride + size_t(x)] = index;  // rows are stored bottom-up
        }
    }
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "wav") != 0 && std::strcmp(argv[1], "bmp") != 0)) {
        std::fputs("usage: zeksample wav|bmp OUT\n", stderr);
        return 1;
    }
    const std::vector<uint8_t> data = std::strcmp(argv[1], "wav") == 0 ? coinWav() : coinBmp();
    FILE* out = std::fopen(argv[2], "wb");
    bool ok = out && std::fwrite(data.data(), 1, data.size(), out) == data.size();
    if (out && std::fclose(out) != 0) ok = false;
    if (!ok) {
        std::fprintf(stderr, "ERROR: Could not write: %s\n", argv[2]);
        return 3;
    }
    return 0;
}
