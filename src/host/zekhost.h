/* SPDX-License-Identifier: Zlib */
/* zekhost.h - the zek engine's host as a library: a game links zek::host.
 *
 * The library defines the engine's globals and hooks. Two threads use it:
 * the game thread ("game": one thread, the only one that posts) and the
 * audio thread ("audio": the one that calls zek_host_render from the audio
 * output). The game never touches the engine's globals: it posts requests
 * into a queue of ZEK_HOST_QUEUE entries, and every render applies the
 * pending ones in order, calls zekbuf, then publishes what the game may ask
 * about. Nothing on the audio side locks, allocates, frees, does I/O or waits.
 *
 * Memory that the game hands over (effect data, scores) stays the game's and
 * must stay valid until a later request replaces it: after
 *     zek_host_load(slot, new_data, size); n = zek_host_posted();
 * the old data of the slot may be freed once zek_host_done(n) is true.
 */
#ifndef ZEKHOST_H
#define ZEKHOST_H

#include "zektones.h"

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZEK_HOST_QUEUE 1024 /* pending requests at most; a post to a full queue fails */
#define ZEK_START_MVOL 16   /* master volume to start a score at, before it sets its own */

/* Game, while no render runs: engine idle, queue empty, counters 0 (the tone
 * tables stay as they are). */
void zek_host_reset(void);

/* Requests, game thread only. Each returns false at once, posting nothing, if
 * the queue is full or an argument is out of range; true once posted. */
bool zek_host_load(int slot, const uint8_t* dat, uint32_t size); /* game: slot 0..255 stops, takes dat as its data */
bool zek_host_start(int slot);                                   /* game: (re)start slot from its first sample */
bool zek_host_stop(int slot);                                    /* game: silence slot; drops a pending start */
bool zek_host_score(const _NOTE* notes, uint16_t mvol);          /* game: play notes from record 0; NULL stops */
bool zek_host_mvol(uint16_t mvol);                               /* game: master volume of the score */
bool zek_host_fade(uint32_t samples);                            /* game: fade the score out over about that long */
bool zek_host_pause(bool on);                                    /* game: silence; score and effects hold */
bool zek_host_mute(bool on);                                     /* game: the same, through the mute hook */
bool zek_host_at(uint64_t sample); /* game: later requests wait for the render that begins at or after sample */
/* A score request, to play or to stop (NULL), first silences the six tone
 * channels: every field of _psg.ch[0..5] and _psg.wav[0..5] becomes 0 (no
 * waveform, volume 0, key off, envelopes, phase and pitch-down 0), as after
 * zek_host_reset. So a new score sounds as it would from a fresh engine;
 * effects, pause and mute are left as they are. */

uint32_t zek_host_posted(void);  /* game: number of the last request posted (they count from 1) */
uint32_t zek_host_applied(void); /* any thread: number of the last request applied */
bool zek_host_done(uint32_t n);  /* any thread: request n has been applied (wrap-safe within 2^31) */

/* Audio: applies the pending requests, fills buf with size bytes through
 * zekbuf, then publishes. Bounded work, no lock, no allocation. */
void zek_host_render(uint8_t* buf, size_t size);

/* As the last render published them; any thread. */
bool zek_host_playing(int slot);   /* any thread: slot 0..255 plays or waits to start */
bool zek_host_score_playing(void); /* any thread: a score plays, not parked, stopped or at volume 0 */
uint64_t zek_host_samples(void);   /* any thread: samples rendered since the reset */
uint32_t zek_host_started(void);   /* any thread: effect starts the engine took up since the reset */

/* Loaders: file I/O and malloc, on any thread but the audio one. On failure
 * they return NULL and put a one-line reason that names the path into err
 * (errsize bytes, cut to fit); zek_check_score returns false and puts its
 * reason there the same way, without a path. */
#define ZEK_EFFECT_MAX (1u << 28) /* bytes of samples in an effect file at most */
#define ZEK_SCORE_MAX  (1u << 20) /* records in a score file at most */
/* Not audio: the samples of a file from zekwav (an even number of bytes); free() them. */
uint8_t* zek_load_effect(const char* path, uint32_t* size, char* err, size_t errsize);
/* Not audio: raw records (type, op1, op2, op3, val 32-bit little-endian) that
 * pass zek_check_score once a closing wait of 0 is added (counted); free() them. */
_NOTE* zek_load_score(const char* path, uint32_t* count, char* err, size_t errsize);
/* Any thread: count raw records (8 bytes each, as in a score file) into
 * notes[0..count-1], and a wait of 0 into notes[count]. */
void zek_score_records(const uint8_t* records, uint32_t count, _NOTE* notes);
/* Any thread: channels 0 to 5, jumps inside the score, no jump loop without a
 * wait, a wait of 0 last: the engine never reads past the score nor spins in it. */
bool zek_check_score(const _NOTE* notes, uint32_t count, char* err, size_t errsize);

/* Any thread: the canonical header of a WAV (RIFF, a 16-byte fmt chunk, then
 * data) holding data_bytes of the engine's samples, 22050 Hz mono 16-bit, as
 * zekwav reads it (ZEK_WAV_HEADER bytes); the samples follow it as zekbuf wrote them. */
void zek_wav_header(uint8_t* header, uint32_t data_bytes);

#ifdef __cplusplus
}
#endif

#endif /* ZEKHOST_H */
