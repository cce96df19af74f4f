// SPDX-License-Identifier: Zlib
#include "zekmidi.h"

// Hands the command line to zekmidi() and returns its exit code.
int main(int argc, char** argv) { return zekmidi(argc, argv); }
