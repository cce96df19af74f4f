// SPDX-License-Identifier: Zlib
#ifndef ZEKBMP_H
#define ZEKBMP_H

// Converts the 8-bit BMP file argv[1] into the character-graphics file argv[2].
// Returns the exit status: 0 on success, else the number of the failed step.
// Keeps no state between calls, so it can be run many times in one process.
int zekbmp(int argc, char** argv);

#endif
