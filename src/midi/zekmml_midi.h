// SPDX-License-Identifier: Zlib
#ifndef ZEKMML_MIDI_H
#define ZEKMML_MIDI_H

#include <string>

// zekmml --midi [--loops N] input.mml output.mid: reads an MML file (and the
// files it includes), performs it with its loop played `loops` times (1 to
// 999), and writes it as a MIDI file through a temporary file renamed into
// place ("-": standard output). Errors and warnings go to standard error.
// Returns 0 done, 2 bad input (nothing written), 3 output not written. Keeps
// no state between calls.
int zekmmlMidi(const std::string& input, const std::string& output, int loops);

#endif
