// SPDX-License-Identifier: Zlib
#ifndef ZEK_SFX_TOOL_H
#define ZEK_SFX_TOOL_H

// Runs zeksfx with a command line as main() gets it and returns the exit
// status: 0 done, 1 bad command line, 2 bad recipe (every error is listed on
// standard error, as file:LINE:COL: error: ...) or unreadable input, 3 output
// not written. Nothing is written unless all went well; an output is written
// through a temporary file renamed into place. Keeps no state between calls.
//
//   zeksfx in.sfx out.eff                      the sound-effect file, as zekwav makes it
//   zeksfx in.sfx out.wav                      the effect as a 22050 Hz mono 16-bit WAV
//                                              (--wav: a WAV under another name)
// The output's name says the format: .wav a WAV, .eff an effect file, .sfx a
// recipe; a name that says another than the one written is refused (2).
//   zeksfx --preset NAME [--seed N] out.sfx    a preset's recipe
//   zeksfx --mutate N in.sfx out.sfx           the recipe nudged a little, as N picks
int zeksfx(int argc, char** argv);

#endif
