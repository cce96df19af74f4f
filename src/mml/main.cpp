// SPDX-License-Identifier: Zlib
#include "zekmml.h"

// The status zekmml() returns becomes the exit status of the process.
int main(int argc, char** argv) { return zekmml(argc, argv); }
