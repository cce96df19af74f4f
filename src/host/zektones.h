/* SPDX-License-Identifier: Zlib */
/* zektones.h - four tone table sets for the zek engine.
 *
 * TONE1 square, TONE2 triangle, TONE3 sawtooth, TONE4 a soft near-sine. Keys
 * 0 to 84 play C1 to C8 in equal temperament (key 45 is A4, 440 Hz) within a
 * third of a cent. Waveforms peak at +-ZEK_TONE_PEAK, so a channel peaks at
 * vol x mvol x ZEK_TONE_PEAK. Needs nothing but the engine: no I/O, no thread.
 */
#ifndef ZEKTONES_H
#define ZEKTONES_H

#include "zemint.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZEK_TONE_PEAK 64 /* largest waveform sample (ZEK_RATE, ZEK_KEYS: zemint.h) */

/* Points TONE1 to TONE4 at the waveforms, which the first call computes into
 * static storage (670 KB) and which live as long as the program; every
 * platform gets the same samples. Not thread-safe: call it before the audio
 * starts (the audio side reads the tables while it renders). */
void zek_tones_fill(void);

#ifdef __cplusplus
}
#endif

#endif /* ZEKTONES_H */
