// SPDX-License-Identifier: Zlib
#ifndef ZEKBMP_H
#define ZEKBMP_H

// Converts the 8-bit BMP file argv[1] into the character-graphics file argv[2].
// Returns the exit status: kDone, else the number of the failed step.
// Keeps no state between calls, so it can be run many times in one process.
int zekbmp(int argc, char** argv);

namespace zek::bmp {

constexpr int kMaxSide = 256;      // pixels of width and of height at most
constexpr int kPaletteSize = 256;  // entries of the palette written, and read at most

// The exit statuses, one per step in the order the steps run
// (docs/formats.md: the status table).
enum Status : int {
    kDone = 0,         // the file is converted
    kUsage,            // fewer than two arguments
    kOpenInput,        // the input does not open
    kShortFileHeader,  // shorter than the 14-byte file header
    kNotBm,            // does not begin with BM
    kShortInfoHeader,  // the info header is cut short
    kBadSize,          // width or height outside 1 to kMaxSide
    kNot8Bit,          // not 8 bits a pixel
    kCompressed,       // compressed
    kNoMemory,         // the pixels do not fit in memory
    kShortPalette,     // the palette is cut short
    kShortPixels,      // the pixels are cut short
    kOpenOutput,       // the output does not open
    kWriteHead,        // writing the 4-byte head failed
    kWritePalette,     // writing the palette failed
    kWritePixels,      // writing a row of pixels failed
};

}  // namespace zek::bmp

#endif
