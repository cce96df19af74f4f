// SPDX-License-Identifier: Zlib
#ifndef ZEKMML_H
#define ZEKMML_H

#include "mml.h"

#include <string>

// Runs zekmml with a command line as main() gets it and returns the exit
// status: 0 done, 1 bad command line, 2 bad input (every error is listed on
// standard error), 3 output not written. Keeps no state between calls, so it
// can be run many times in one process.
//
//   zekmml input.mml output.score         the score as raw 8-byte records
//   zekmml --c NAME input.mml output.c    the score as C source: const _NOTE NAME[], NAME_length
//   zekmml --h NAME input.mml output.h    their declaration, for a game to include
//   zekmml --midi [--loops N] input.mml output.mid
//                                         the score as a MIDI file, its loop played N times (1)
//   zekmml --dump input.score             lists a score's records on standard output
// An output named - is standard output.
int zekmml(int argc, char** argv);

// Reads an MML file and compiles it as zekmml does: returns 0, or 2 after
// listing on standard error every error in it, or why it could not be read.
// Thread-safe apart from the standard error stream it writes to.
int zekmmlCompile(const std::string& path, zek::mml::Score& score);

#endif
