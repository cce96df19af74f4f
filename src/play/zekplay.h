// SPDX-License-Identifier: Zlib
// zekplay: plays a score and sound effects through zek::host into a WAV file
// or, live, through the audio device.
#ifndef ZEKPLAY_H
#define ZEKPLAY_H

// Runs zekplay with a command line as main() gets it; returns the exit status:
// 0 done, 1 bad command line (or no live playback built in), 2 bad input
// file, 3 output not written (or no audio device), 130 an audition ended by Ctrl-C.
int zekplay(int argc, char** argv);

#endif
