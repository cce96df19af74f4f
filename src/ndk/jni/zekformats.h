/* SPDX-License-Identifier: Zlib */
/* zekformats.h - the files zek's tools write and its engine and host read.
 *
 * One home for every number of the file formats, shared by the tools (zekwav,
 * zeksfx, zekmml, zekmidi, zekplay), the host's loaders and the engine, which
 * walks score records as they are stored. C and C++, macros and one plain
 * record: no code, nothing to link.
 *
 * Sound-effect file: ZEK_EFF_TAG (3 letters and a zero byte), the sample
 * data's length in bytes 32-bit big-endian, then the samples: signed 16-bit
 * little-endian mono at 22050 Hz. Score file: records of 8 bytes, type, op1,
 * op2, op3 and val 32-bit little-endian, one after the other.
 */
#ifndef ZEKFORMATS_H
#define ZEKFORMATS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZEK_WAV_HEADER 44         /* bytes of a canonical WAV header (RIFF, 16-byte fmt, data), as zekwav reads it */
#define ZEK_EFF_TAG    "EFF"      /* the first 4 bytes of a sound-effect file, the zero byte included */
#define ZEK_EFF_HEADER 8          /* bytes before the samples of a sound-effect file: the tag, the length */
#define ZEK_EFFECT_MAX (1u << 28) /* bytes of samples in an effect file at most */
#define ZEK_SCORE_MAX  (1u << 20) /* records in a score file at most */
#define ZEK_START_MVOL 16         /* master volume a score starts at, before it sets its own */
#define ZEK_TONES_MARK 0x54       /* op1 of a NOTE_NOP first in a score that names its sets: op2 */
                                  /* and op3 0, val the sets of TONE1 to TONE4, a byte each from the lowest */
#define ZEK_BEATS_MARK 0x42       /* op1 of the NOTE_NOPs of a score's beat map (zekhost.h), after the sets' */
#define ZEK_BEATS_MAX  64         /* entries of a beat map at most: the start, each change, the loop's start */

/* Score event types (_NOTE.type). Any other type parks the score. */
#define NOTE_ENV1   1  /* ch[op1].env1 = val */
#define NOTE_ENV2   2  /* ch[op1].env2 = val */
#define NOTE_VOL    3  /* ch[op1].vol = val & 0xff */
#define NOTE_MVOL   4  /* mvol = val & 0xffff */
#define NOTE_KEYON  5  /* ch[op1]: key op3 of tone table set op2, attack from the start */
#define NOTE_KEYOFF 6  /* ch[op1]: release from the start */
#define NOTE_WAIT   7  /* ends a step: wait val samples; val 0 parks the score */
#define NOTE_PDOWN  8  /* ch[op1].pdown = val, pcnt = 0 */
#define NOTE_JUMP   9  /* nidx = val; the walk goes on at val + 1 */
#define NOTE_NOP    10 /* nothing */

typedef struct _NOTE { /* one score event, 8 bytes, as a score file's record */
    uint8_t type;      /* NOTE_ENV1 ... NOTE_NOP */
    uint8_t op1;       /* channel, 0 to ZEK_CHANNELS - 1 */
    uint8_t op2;       /* tone table set of a key on: 0 TONE1 ... 3+ TONE4 */
    uint8_t op3;       /* key of a key on, taken modulo ZEK_KEYS */
    uint32_t val;      /* the event's value */
} _NOTE;

#ifdef __cplusplus
}
#endif

#endif /* ZEKFORMATS_H */
