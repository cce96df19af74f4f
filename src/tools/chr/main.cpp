// SPDX-License-Identifier: Zlib
#include "zekchr.h"

// Passes the command line to zekchr and returns its status.
int main(int argc, char** argv) { return zekchr(argc, argv); }
