// SPDX-License-Identifier: Zlib
#include "zekbmp.h"

// Exits with the number of the conversion step that failed, or kDone.
int main(int argc, char** argv) { return zekbmp(argc, argv); }
