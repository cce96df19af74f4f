// SPDX-License-Identifier: Zlib
#ifndef ZEKMIDI_H
#define ZEKMIDI_H

// Runs zekmidi with a command line as main() gets it and returns the exit
// status: 0 done (warnings go to standard error), 1 bad command line, 2 bad
// input (nothing is written), 3 output not written. Keeps no state between
// calls, so it can be run many times in one process.
//
//   zekmidi [--grid N] [--drums] [--map A=SRC,...] [--headroom DB] [--verbose] input.mid output.mml
int zekmidi(int argc, char** argv);

#endif
