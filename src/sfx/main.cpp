// SPDX-License-Identifier: Zlib
#include "tool.h"

// Passes the command line to zeksfx, whose result becomes the exit status.
int main(int argc, char** argv) { return zeksfx(argc, argv); }
