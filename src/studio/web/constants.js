// SPDX-License-Identifier: Zlib
// The engine's numbers (zemint.h), for every script of the page. The build
// reads this file and checks each number against the C header (studio.cpp),
// so a change on either side that the other does not follow stops the build.
export const RATE = 22050;     // output samples per second (ZEK_RATE)
export const CHANNELS = 6;     // tone channels, tracks A to F (ZEK_CHANNELS)
export const SLOTS = 256;      // sound-effect slots (ZEK_SLOTS)
export const KEYS = 85;        // keys of a tone table set (ZEK_KEYS)
export const WAV_HEADER = 44;  // bytes of the canonical WAV header (ZEK_WAV_HEADER)

export const TRACKS = 'ABCDEF'.slice(0, CHANNELS);
