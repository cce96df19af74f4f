/* SPDX-License-Identifier: Zlib */
/* zekhost.h - the zek engine's host as a library: a game links zek::host.
 *
 * The library defines the engine's globals and hooks. Two threads use it:
 * the game thread ("game": one thread, the only one that posts) and the
 * audio thread ("audio": the one that calls zek_host_render from the audio
 * output). The game never touches the engine's globals: it posts requests
 * into a queue of ZEK_HOST_QUEUE entries; every render takes up the new
 * ones, applies each at its sample (timed ones wait in a list of
 * ZEK_HOST_TIMED), renders through zekbuf, then publishes what the game may
 * ask about. Nothing on the audio side locks, allocates, frees, does I/O or
 * waits.
 *
 * Memory that the game hands over (effect data, scores) stays the game's.
 * Take n = zek_host_posted() after each load or score request that hands
 * data over, keep that data and what the slot (or the score player) holds
 * valid, and once zek_host_done(n) is true:
 *   - zek_host_applied(n): the request replaced what was there, which may be
 *     freed now; its own data is in use until a later request replaces it;
 *   - not applied (cancelled while it waited): nothing changed; its own data
 *     may be freed now, what was there stays in use.
 * Ask zek_host_applied(n) before ZEK_HOST_QUEUE more requests are posted
 * after the first cancel of n (a later cancel of n changes nothing). Requests replace in the order they are applied,
 * which for timed ones is their time's. After zek_host_reset nothing is in use.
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

#define ZEK_HOST_QUEUE 1024 /* requests posted and not yet taken up at most */
#define ZEK_HOST_TIMED 256  /* timed requests waiting for their time at most */

/* Why the last request posted was refused (zek_host_last_refusal). */
#define ZEK_HOST_FULL         1 /* the queue or the timed list is full: post it again later */
#define ZEK_HOST_BAD_ARGUMENT 2 /* an argument out of range: it is refused every time */
#define ZEK_HOST_NO_TONES     3 /* a score whose tone sets are not made (zek_tones_ready) */

/* Game, while no render runs: engine idle, queue and timed list empty,
 * counters 0 (the tone tables stay as they are). */
void zek_host_reset(void);

/* Requests, game thread only. Each returns true once posted, or false at
 * once, posting nothing, if the queue is full or an argument is out of range
 * (a slot outside 0..255, a load of an odd size or of NULL with a size), or
 * for a score (not NULL) while zek_tones_ready(notes) is false: zek_host_last_refusal
 * says which. The next render takes up what was posted before it began and
 * applies it before its first sample. */
bool zek_host_load(int slot, const uint8_t* dat, uint32_t size); /* game: slot stops, takes dat as its data */
bool zek_host_start(int slot);                                   /* game: (re)start slot from its first sample */
bool zek_host_stop(int slot);                                    /* game: silence slot; drops a pending start */
bool zek_host_score(const _NOTE* notes, uint16_t mvol);          /* game: play notes from record 0; NULL stops */
bool zek_host_mvol(uint16_t mvol);                               /* game: master volume of the score */
bool zek_host_fade(uint32_t samples);                            /* game: fade the score out over about that long */
bool zek_host_pause(bool on);                                    /* game: silence; score and effects hold */
bool zek_host_mute(bool on);                                     /* game: the same, through the mute hook */
bool zek_host_loop(int slot, bool on); /* game: slot restarts on the sample after its last, until off */
int zek_host_last_refusal(void);       /* game: why the last post returned false: ZEK_HOST_...; 0 after a post */
/* A score request, to play or to stop (NULL), first silences the six tone
 * channels: every field of _psg.ch[0..5] and _psg.wav[0..5] becomes 0 (no
 * waveform, volume 0, key off, envelopes, phase and pitch-down 0), as after
 * zek_host_reset. So a new score sounds as it would from a fresh engine;
 * effects, pause and mute are left as they are. A score whose first record
 * names its tone sets (zektones.h) plays on them: the request points TONE1 to
 * TONE4 there; one that names none after one that did gets sets 1 to 4 back.
 * Tables that zek_tones_fill has not made are left alone. */

/* Timed twins: the same request, applied before the sample at which the game
 * clock (zek_host_game_samples) reaches sample, whatever the buffer sizes;
 * refused too while ZEK_HOST_TIMED timed requests wait. The clock stands
 * while paused, so nothing timed fires during a pause but what is due
 * already: a timed unpause ends a pause only if its sample is not after the
 * clock's (end one with zek_host_pause(false)).
 * The untimed requests go first, in posting order, at a render's first
 * sample, then the timed ones due, in order of time (posting order on a tie):
 * a timed request never holds back another request. */
bool zek_host_load_at(int slot, const uint8_t* dat, uint32_t size, uint64_t sample); /* game */
bool zek_host_start_at(int slot, uint64_t sample);                                   /* game */
bool zek_host_stop_at(int slot, uint64_t sample);                                    /* game */
bool zek_host_score_at(const _NOTE* notes, uint16_t mvol, uint64_t sample);          /* game */
bool zek_host_mvol_at(uint16_t mvol, uint64_t sample);                               /* game */
bool zek_host_fade_at(uint32_t samples, uint64_t sample);                            /* game */
bool zek_host_pause_at(bool on, uint64_t sample);                                    /* game */
bool zek_host_mute_at(bool on, uint64_t sample);                                     /* game */
bool zek_host_loop_at(int slot, bool on, uint64_t sample);                           /* game */
/* Game: drops timed request n (its zek_host_posted number) if it still waits
 * when the next render takes this up, before it applies what is due; else
 * nothing. zek_host_applied(n) tells which (see the memory rule above). */
bool zek_host_cancel(uint32_t n);

uint32_t zek_host_posted(void);    /* game: number of the last request posted (they count from 1) */
uint32_t zek_host_taken(void);     /* any thread: number of the last request taken up (applied, waiting or dropped) */
bool zek_host_done(uint32_t n);    /* any thread: request n has been applied or dropped (wrap-safe within 2^31) */
bool zek_host_applied(uint32_t n); /* any thread: request n is done and was not dropped by a cancel */

/* Audio: takes up the new requests, fills buf with size bytes through zekbuf
 * a stretch at a time, each timed request applied at its sample, then
 * publishes. The output is the same for any split of the samples into
 * buffers: a stretch also ends where a fade reaches master volume 0 (from
 * then the score holds, as in a buffer that begins at 0) and where a looping
 * effect ends. Bounded work: at most ZEK_HOST_QUEUE new requests, each a
 * constant or a heap step (a cancel a scan of the timed list), at most
 * ZEK_HOST_TIMED due ones, each a heap step, and a zekbuf call for each
 * stretch: one per due time, loop end, and score step that sets the master
 * volume while a fade runs (found reading at most 256 records ahead). */
void zek_host_render(uint8_t* buf, size_t size);

/* As the last render published them; any thread. */
bool zek_host_playing(int slot);      /* any thread: slot 0..255 plays or waits to start (a timed start once applied) */
bool zek_host_score_playing(void);    /* any thread: a score plays, not parked, stopped or at volume 0 */
uint64_t zek_host_samples(void);      /* any thread: samples rendered since the reset */
uint64_t zek_host_game_samples(void); /* any thread: the game clock: samples rendered while not paused */
uint64_t zek_host_score_samples(void); /* any thread: samples the score played since its request, */
                                       /* not paused, muted or held at volume 0, ending with its buffer */
uint32_t zek_host_started(void);       /* any thread: effect starts the engine took up since the reset */

/* The beat and the bar. A score compiled with #beats carries its tempo and
 * metre as a map (docs/formats.md): NOTE_NOPs marked ZEK_BEATS_MARK after the
 * record that names its sets, which the engine passes over. A score request
 * reads the map on the game thread (at most ZEK_BEATS_SCORES scores' maps
 * are kept, by their records' address: the last ones posted).
 * zek_host_next_beat and zek_host_next_bar answer, from what the last render
 * published, the game clock's sample (for the ..._at requests) at which the
 * score's next beat or bar sounds its first sample: the one the next render
 * begins with if a beat falls there. They count on the score playing on
 * from there without a pause, mute or volume 0 between; across the score's
 * loop the beats go on as its first pass had them. 0 while no score plays
 * (stopped, at its end, at volume 0) or the one that plays has no map:
 * a request at 0 is applied at once. Game thread. */
#define ZEK_BEATS_SCORES 8         /* scores whose maps the host keeps */
uint64_t zek_host_next_beat(void); /* game */
uint64_t zek_host_next_bar(void);  /* game */

/* Assets. The parsers take a file's bytes (from an APK's asset manager, or
 * built into the game) and check them; the loaders read the file at path and
 * hand its bytes to the parsers. On failure they return NULL and put a
 * one-line reason into err (errsize bytes, cut to fit; the loaders add ": "
 * and the path); zek_check_score returns false and puts its reason there the
 * same way. Loaders and parsers: not audio (they allocate, loaders do I/O). */
/* The files' limits, ZEK_EFFECT_MAX and ZEK_SCORE_MAX, are in zekformats.h. */
/* Not audio: where the samples of an effect file of size bytes start in data
 * (no copy: they are read from there); *samples = their bytes (even). */
const uint8_t* zek_parse_effect(const uint8_t* data, size_t size, uint32_t* samples, char* err, size_t errsize);
/* Not audio: the samples of an effect file, alone in memory from malloc; free() them. */
uint8_t* zek_load_effect(const char* path, uint32_t* size, char* err, size_t errsize);
/* Not audio: the raw records of a score file (type, op1, op2, op3, val
 * 32-bit little-endian, 8 bytes each) as *count notes from malloc, a closing
 * wait of 0 added and counted, that pass zek_check_score; free() them. */
_NOTE* zek_parse_score(const uint8_t* data, size_t size, uint32_t* count, char* err, size_t errsize);
_NOTE* zek_load_score(const char* path, uint32_t* count, char* err,
                      size_t errsize); /* not audio: the same from a file */
/* Any thread: count raw records (8 bytes each, as in a score file) into
 * notes[0..count-1], and a wait of 0 into notes[count]. */
void zek_score_records(const uint8_t* records, uint32_t count, _NOTE* notes);
/* Any thread, no allocation: channels 0 to 5, jumps inside the score, no jump
 * loop without a wait, a wait of 0 last: the engine never reads past the
 * score nor spins in it. */
bool zek_check_score(const _NOTE* notes, uint32_t count, char* err, size_t errsize);

/* Any thread, no allocation: an effect's samples (size bytes, even) at level
 * / ZEK_GAIN_UNIT into dst (src itself will do), each truncated towards 0
 * and clamped to 16 bits; false, writing nothing, for an odd size or NULL
 * with a size. Load the copy to set a slot's level, or every effect's copy
 * for the level of all effects: the music is left alone. */
#define ZEK_GAIN_UNIT 256 /* the level that leaves the samples as they are */
bool zek_effect_gain(uint8_t* dst, const uint8_t* src, uint32_t size, uint32_t level);

/* Any thread: the canonical header of a WAV (RIFF, a 16-byte fmt chunk, then
 * data) holding data_bytes of the engine's samples, 22050 Hz mono 16-bit, as
 * zekwav reads it (ZEK_WAV_HEADER bytes); the samples follow it as zekbuf wrote them. */
void zek_wav_header(uint8_t* header, uint32_t data_bytes);

#ifdef __cplusplus
}
#endif

#endif /* ZEKHOST_H */
