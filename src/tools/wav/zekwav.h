// SPDX-License-Identifier: Zlib
#ifndef ZEKWAV_H
#define ZEKWAV_H

// Converts the WAV file argv[1] into the sound-effect file argv[2].
// Returns the exit status: 0 on success, else the number of the failed step.
// Keeps no state between calls, so it can be run many times in one process.
int zekwav(int argc, char** argv);

#endif
