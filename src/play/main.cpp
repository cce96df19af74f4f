// SPDX-License-Identifier: Zlib
#include "zekplay.h"

// Passes the command line to zekplay and returns its exit status.
int main(int argc, char** argv) { return zekplay(argc, argv); }
