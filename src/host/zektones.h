/* SPDX-License-Identifier: Zlib */
/* zektones.h - the tone table sets of the zek engine.
 *
 * Eight sets, numbered from 1: square, triangle, sawtooth, a soft near-sine,
 * noise, pulses of 12.5 % and 25 % duty, and a short, metallic noise. In the
 * sets that are tones keys 0 to 84 play C1 to C8 in equal temperament (key 45
 * is A4, 440 Hz) within a third of a cent. Noise is a pseudo-random sequence
 * of +-ZEK_TONE_PEAK (a 15-bit shift register) that steps
 * 22050 x 2^((key - 84) / 12) times a second: key 84 is white, every octave
 * down halves the rate and darkens it; each key's waveform repeats after
 * ZEK_NOISE_LENGTH samples. The metallic noise's register repeats after 93
 * steps, which gives it a pitch. TONE1 to TONE4 point at four of the sets:
 * by default the first four; a score names others in its first record.
 * Waveforms peak at +-ZEK_TONE_PEAK, so a channel peaks at vol x mvol x
 * ZEK_TONE_PEAK. Needs nothing but the engine: no I/O, no thread.
 */
#ifndef ZEKTONES_H
#define ZEKTONES_H

#include "zemint.h"

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZEK_TONE_PEAK 64      /* largest waveform sample (ZEK_RATE, ZEK_KEYS: zemint.h) */
#define ZEK_TONE_SETS 8       /* sets: 1 square, 2 triangle, 3 sawtooth, 4 soft, 5 noise, */
                              /* 6 pulse 12.5 %, 7 pulse 25 %, 8 metallic noise */
#define ZEK_NOISE_LENGTH 4095 /* samples after which a noise waveform repeats */

/* Points TONE1 to TONE4 at sets 1 to 4, which the first call computes into
 * static storage (all eight: 2.4 MB) and which live as long as the program;
 * every platform gets the same samples. Not thread-safe: call it before the
 * audio starts (the audio side reads the tables while it renders). */
void zek_tones_fill(void);

/* Computes one set (1 to ZEK_TONE_SETS) unless it is made already, so that a
 * game makes only the sets its scores use (zek_tones_named tells them); false
 * for a set out of range. Each of sets 1 to 4, 6 and 7 takes 167,286 bytes,
 * each noise (5 and 8) 696,320; storage of a set never made is never touched.
 * Sets 1 to 4 also fill the entries of TONE1 to TONE4 that are still NULL.
 * Not thread-safe, like zek_tones_fill: on the game thread, before a score
 * that uses the set is posted; zek_tones_fill does it for all eight. */
bool zek_tones_fill_set(uint8_t set);

/* Points TONE1 to TONE4 at sets[0] to sets[3] (1 to ZEK_TONE_SETS); returns
 * false, changing nothing, if one is out of range or not made yet. Constant
 * work, no allocation: the audio thread may call it between two zekbuf calls
 * (zek::host does, on a score request). */
bool zek_tones_use(const uint8_t sets[4]);

/* Game: whether TONE1 to TONE4 hold waveforms to play: zek_tones_fill or
 * zek_tones_fill_set has made a set (zek_tones_use, or the host on a score
 * that names its sets, points the tables at it), or the game pointed an
 * entry at a table of its own. */
bool zek_tones_made(void);

/* Game: whether a score plays on tables that hold waveforms: the sets its
 * first record names are made, or it names none and sets 1 to 4 are made,
 * or no set is made and the game pointed an entry at a table of its own.
 * zek_host_score refuses a score for which it is false. */
bool zek_tones_ready(const _NOTE* notes);

/* Any thread: whether the score's first record names its tone sets
 * (ZEK_TONES_MARK, each set 1 to ZEK_TONE_SETS); if so they go into sets. */
bool zek_tones_named(const _NOTE* notes, uint8_t sets[4]);

#ifdef __cplusplus
}
#endif

#endif /* ZEKTONES_H */
