// SPDX-License-Identifier: Zlib
// The character-graphics file in memory: "SZ", width - 1, height - 1, 256
// palette entries of blue, green, red and a reserved byte, then the palette
// indices in rows from the top down. Reading, writing and the checks that
// zekchr --info reports; no I/O, no globals, so the studio can use it too.
#ifndef ZEK_CHR_H
#define ZEK_CHR_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zek::chr {

constexpr int kMaxSide = 256;           // widest and tallest picture, in pixels
constexpr size_t kHeadBytes = 4;        // "SZ", width - 1, height - 1
constexpr size_t kPaletteBytes = 1024;  // 256 entries of blue, green, red, reserved
constexpr size_t kPixelsAt = kHeadBytes + kPaletteBytes;
constexpr size_t kMaxFile = kPixelsAt + size_t(kMaxSide) * kMaxSide;

// A picture as the game gets it.
struct Picture {
    int width = 0;                     // 1 to kMaxSide
    int height = 0;                    // 1 to kMaxSide
    uint8_t palette[kPaletteBytes]{};  // entry i at 4 i: blue, green, red, reserved
    std::vector<uint8_t> pixels;       // width * height indices, rows from the top down
};

// What a file's bytes hold, whole or not.
enum class Shape {
    kWhole,    // the length is exactly what the head says
    kShort,    // fewer bytes than the head says: missing palette bytes and pixels read as 0
    kLong,     // more bytes than the head says: the surplus is not part of the picture
    kUntagged  // shorter than the head or not beginning with "SZ": nothing was read
};

// Reads a file's bytes into `picture` (left empty when kUntagged). Any thread.
Shape parse(const uint8_t* data, size_t size, Picture& picture);

// The file's length that the head of `picture` asks for. Any thread.
size_t fileSize(const Picture& picture);

// The bytes of the file: head, palette, pixels. Any thread.
std::vector<uint8_t> bytesOf(const Picture& picture);

// The report of zekchr --info, a line each: size, length against the head,
// entries used, used entries that are black, used entries that share a
// colour. `size` is the file's length, `present` how many of the pixels the
// file holds (the rest are not counted as used). Any thread.
std::string report(const Picture& picture, size_t size, size_t present);

// Indices as a short list, runs joined: "0-3 17 200-201"; "none" for none.
// Any thread.
std::string indexList(const std::vector<int>& sorted);

}  // namespace zek::chr

#endif
