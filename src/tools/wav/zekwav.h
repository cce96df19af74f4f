// SPDX-License-Identifier: Zlib
#ifndef ZEKWAV_H
#define ZEKWAV_H

// Converts the WAV file argv[1] into the sound-effect file argv[2].
// Returns the exit status: kDone, else the number of the failed step.
// Keeps no state between calls, so it can be run many times in one process.
int zekwav(int argc, char** argv);

namespace zek::wav {

// The exit statuses, one per step in the order the steps run
// (docs/formats.md: the status table).
enum Status : int {
    kDone = 0,     // the file is converted
    kUsage,        // fewer than two arguments
    kOpenInput,    // the input does not open
    kShortHeader,  // the input is shorter than the 44-byte header
    kNotRiff,      // bytes 0 to 3 are not RIFF
    kNotWave,      // bytes 8 to 11 are not WAVE
    kNotFmt,       // bytes 12 to 15 are not "fmt "
    kNotData,      // bytes 36 to 39 are not "data"
    kBadRate,      // not ZEK_RATE samples a second
    kNotMono,      // not one channel
    kNot16Bit,     // not 16 bits a sample
    kBadByteRate,  // not two bytes a sample a second
    kNoMemory,     // the announced samples do not fit in memory
    kShortData,    // fewer sample bytes than announced
    kOpenOutput,   // the output does not open
    kWriteTag,     // writing the tag failed
    kWriteData,    // writing the length or the samples failed
};

}  // namespace zek::wav

#endif
