// SPDX-License-Identifier: Zlib
// zekchr: character-graphics files to indexed PNG and back, and a report on
// one. The exit statuses, in docs/pictures.md too:
#ifndef ZEKCHR_H
#define ZEKCHR_H

namespace zek::chr {

enum Status : int {
    kDone = 0,        // written (warnings may have gone to standard error)
    kUsage = 1,       // the command line is wrong
    kUnreadable = 2,  // the input does not open or read, or is over 64 MiB, or is the output
    kNotWritten = 3,  // the output was not written
    kNotChr = 4,      // the input is no character-graphics file, or its length is not what its head says
    kBrokenPng = 5,   // the input is no PNG, or a damaged one
    kNotIndexed = 6,  // the PNG's pixels are not palette indices and have more than 256 colours
    kTooLarge = 7,    // the PNG is wider or taller than 256
    kNoPng = 8,       // this zekchr was built without libpng
    kPalette = 9,     // the picture does not fit the master palette, or its transparent entry is not the one named
    kAnimated = 10    // the PNG is an animation
};

}  // namespace zek::chr

// Runs zekchr on the command line argv[0..argc). Returns the exit status.
// Keeps no state between calls, so it can be run many times in one process.
int zekchr(int argc, char** argv);

#endif
