// SPDX-License-Identifier: Zlib
#include "zekwav.h"

// Passes the command line to zekwav and exits with its status.
int main(int argc, char** argv) { return zekwav(argc, argv); }
