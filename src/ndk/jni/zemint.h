/* SPDX-License-Identifier: Zlib */
/* zemint.h - the zek sound engine and its host: the whole contract.
 *
 * The host defines every global and hook declared here, fills the records and
 * calls zekbuf() from its audio output. The engine allocates nothing, starts
 * no thread, takes no lock and checks none of the host's data.
 *
 * Threads: zekbuf reads and writes the globals with plain loads and stores on
 * the thread that calls it; it reads a slot's flag and pos outside the hooks
 * too. So no other thread may touch a global while zekbuf can run: the host
 * changes them on the audio thread between two calls, or while no call can
 * run. zek::host (zekhost.h) is such a host: other threads post requests,
 * which it applies before each call.
 *
 * Samples are signed 16-bit little-endian mono at ZEK_RATE; engine time is
 * counted in output samples, effect sizes and positions in bytes (two a sample).
 */
#ifndef ZEMINT_H
#define ZEMINT_H

#include "zekformats.h" /* _NOTE and NOTE_*: the score record the engine walks */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZEK_RATE     22050 /* output samples per second */
#define ZEK_CHANNELS 6     /* tone channels of the score player: _psg.ch */
#define ZEK_SLOTS    256   /* sound-effect slots: _eff */
#define ZEK_KEYS     85    /* waveforms of a tone table set: TONE1 ... TONE4 */

typedef struct _EFF { /* one sound-effect slot */
    uint32_t size;    /* bytes of sample data in dat */
    uint16_t flag;    /* 0 idle, 1 playing, 2 or more: start from byte 0 */
    uint32_t pos;     /* byte offset of the next sample to mix */
    uint8_t* dat;     /* the samples, any alignment; owned by the host */
} _EFF;

typedef struct _PSGCH { /* one tone channel */
    int16_t* tone;      /* waveform: [0] = length L (1..32767), [1..L] samples; null = silent */
    uint8_t vol;        /* channel gain factor */
    uint8_t key;        /* the host's; the engine never touches it */
    uint8_t keyOn;      /* non-zero: attack then sustain; 0: release */
    uint32_t cur;       /* waveform phase, in entries; moves two per sample */
    uint32_t count;     /* samples into the current attack or release */
    uint32_t env1;      /* attack length in samples; 0 = full level at once */
    uint32_t env2;      /* release length in samples; 0 = silent at once */
    uint8_t toneT;      /* tone table set of the note: 0 TONE1 ... 3+ TONE4 */
    uint8_t toneK;      /* key of the note; the pitch-down lowers it */
    uint32_t pdown;     /* pitch-down: key drops one every pdown + 1 samples; 0 = off */
    uint32_t pcnt;      /* samples counted towards the next pitch-down step */
} _PSGCH;

typedef struct _PSG {          /* the score player */
    _NOTE* notes;              /* the score; null = none. Never written through: a const score may be cast */
    uint8_t play;              /* non-zero: the score plays */
    uint8_t mask;              /* the host's; the engine never touches it */
    uint16_t mvol;             /* master gain factor; 0 = no tones */
    uint32_t waitTime;         /* samples left until the next score step; 0 = step due */
    int16_t wav[ZEK_CHANNELS]; /* per channel, envelope level (0..100) of the last sample */
    int32_t nidx;              /* index in notes of the next event */
    int32_t stopped;           /* set to 1 whenever a buffer finds no score to play */
    uint32_t fade;             /* mvol drops one every fade + 1 samples; 0 = no fade */
    uint32_t fcnt;             /* samples counted towards the next fade step */
    _PSGCH ch[ZEK_CHANNELS];   /* the tone channels */
} _PSG;

/* Globals the host defines. All zero is a valid idle state. */
extern _EFF _eff[ZEK_SLOTS];     /* the sound-effect slots */
extern _PSG _psg;                /* the score player */
extern uint8_t _pause;           /* non-zero: zekbuf renders silence, nothing advances */
extern int16_t* TONE1[ZEK_KEYS]; /* tone table sets: a waveform (or null) per key */
extern int16_t* TONE2[ZEK_KEYS];
extern int16_t* TONE3[ZEK_KEYS];
extern int16_t* TONE4[ZEK_KEYS];

/* Hooks the host defines. The engine calls them only from inside zekbuf, on
 * the thread that calls it: every change it makes to a slot's pos and flag
 * passes through them. */
void eff_pos(_EFF* e, uint32_t pos);   /* must store e->pos = pos before returning */
void eff_flag(_EFF* e, uint16_t flag); /* 1: start taken up; 0: effect ended */
int zem_getmute(void);                 /* non-zero: silence, nothing advances */

/* Fills buf with size bytes: silence, then the playing slots in order, then the
 * tone channels, each addition clamped to -32768..32767.
 * Audio thread only; not reentrant (see Threads above). */
void zekbuf(uint8_t* buf, size_t size);

#ifdef __cplusplus
}
#endif

#endif /* ZEMINT_H */
