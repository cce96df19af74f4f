/* SPDX-License-Identifier: Zlib */
/* zeksfx.h - sound effects made from a recipe, a short text of named values
 * in physical units (docs/sounds.md), instead of from a recording.
 *
 * Plain C, no I/O, no globals, no heap: the caller owns every buffer. The
 * synthesis is integer arithmetic only, so a recipe gives the same samples,
 * bit for bit, on every platform. Every function is thread-safe: it touches
 * nothing but its arguments.
 *
 *   ZekSfxRecipe r;
 *   ZekSfxError errors[8];
 *   if (zek_sfx_parse(text, size, &r, errors, 8) == 0) {
 *       uint32_t n = zek_sfx_length(&r);
 *       int16_t* samples = malloc(2 * n);    (check both)
 *       int32_t* work = malloc(4 * n);
 *       n = zek_sfx_render(&r, samples, work);
 *   }
 */
#ifndef ZEKSFX_H
#define ZEKSFX_H

#include "zemint.h" /* ZEK_RATE, the samples' rate; nothing of the engine itself */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZEK_SFX_SAMPLES_MAX (30 * ZEK_RATE) /* samples of the longest effect: 10 s each of attack, sustain, decay */
#define ZEK_SFX_TEXT_MAX    65536           /* bytes of recipe text at most; more is an error */
#define ZEK_SFX_MESSAGE_MAX 120             /* bytes of an error message, its terminating zero included */
#define ZEK_SFX_WRITE_MAX   2048            /* bytes zek_sfx_write needs at most, its terminating zero included */

/* The parameters, in the order zek_sfx_write lists them; value[] indices. */
#define ZEK_SFX_WAVE           0  /* ZEK_SFX_SQUARE to ZEK_SFX_NOISE */
#define ZEK_SFX_FREQUENCY      1  /* Hz */
#define ZEK_SFX_ATTACK         2  /* ms */
#define ZEK_SFX_SUSTAIN        3  /* ms */
#define ZEK_SFX_DECAY          4  /* ms */
#define ZEK_SFX_PUNCH          5  /* % */
#define ZEK_SFX_VOLUME         6  /* dB */
#define ZEK_SFX_SLIDE          7  /* st/s */
#define ZEK_SFX_SLIDE_ACCEL    8  /* st/s2 */
#define ZEK_SFX_MIN_FREQUENCY  9  /* Hz */
#define ZEK_SFX_VIBRATO_DEPTH  10 /* st */
#define ZEK_SFX_VIBRATO_RATE   11 /* Hz */
#define ZEK_SFX_ARPEGGIO       12 /* st */
#define ZEK_SFX_ARPEGGIO_TIME  13 /* ms */
#define ZEK_SFX_DUTY           14 /* % */
#define ZEK_SFX_DUTY_SWEEP     15 /* %/s */
#define ZEK_SFX_REPEAT         16 /* ms */
#define ZEK_SFX_LOWPASS        17 /* Hz */
#define ZEK_SFX_LOWPASS_SWEEP  18 /* oct/s */
#define ZEK_SFX_RESONANCE      19 /* % */
#define ZEK_SFX_HIGHPASS       20 /* Hz */
#define ZEK_SFX_HIGHPASS_SWEEP 21 /* oct/s */
#define ZEK_SFX_PHASER_OFFSET  22 /* ms */
#define ZEK_SFX_PHASER_SWEEP   23 /* ms/s */
#define ZEK_SFX_SEED           24 /* the noise generator's start */
#define ZEK_SFX_LOOP           25 /* 0 off, 1 on: the effect made to be played in a loop */
#define ZEK_SFX_SUSTAIN_LEVEL  26 /* %: where the sustain ends and the decay starts */
#define ZEK_SFX_VOLUME_OF      27 /* ZEK_SFX_PEAK or ZEK_SFX_RMS: what the volume sets */
#define ZEK_SFX_SLIDE_HZ       28 /* Hz/s: a slide in hertz, not semitones */
#define ZEK_SFX_SLIDE_HZ_ACCEL 29 /* Hz/s2 */
#define ZEK_SFX_PARAMS         30

/* Values of ZEK_SFX_VOLUME_OF. */
#define ZEK_SFX_PEAK 0 /* the loudest sample */
#define ZEK_SFX_RMS  1 /* the root mean square of the samples, the loudest held at full scale */

/* Values of ZEK_SFX_WAVE. */
#define ZEK_SFX_SQUARE   0
#define ZEK_SFX_TRIANGLE 1
#define ZEK_SFX_SAW      2
#define ZEK_SFX_SINE     3
#define ZEK_SFX_NOISE    4

/* A recipe: every parameter in hundredths of its unit (880 Hz is 88000),
 * but the wave (0 to 4), the seed (0 to 4294967295), the loop (0 or 1) and
 * what the volume sets (0 or 1) as they are. */
typedef struct ZekSfxRecipe {
    int64_t value[ZEK_SFX_PARAMS];
} ZekSfxRecipe;

/* What the text may say about one parameter. */
typedef struct ZekSfxParam {
    const char* name; /* as the recipe names it: "frequency" */
    const char*
        unit; /* the unit values are counted and written in: "Hz"; "" for the choices (wave, seed, loop, volume_of) */
    int64_t min; /* the range, in hundredths of the unit as in ZekSfxRecipe */
    int64_t max;
    int64_t initial; /* the value of a parameter the recipe leaves out */
    int needsUnit;   /* 1: a value but 0 must name its unit (the times: ms or s) */
} ZekSfxParam;

/* One fault of a recipe text. */
typedef struct ZekSfxError {
    int line;                          /* from 1 */
    int col;                           /* from 1, in bytes */
    char message[ZEK_SFX_MESSAGE_MAX]; /* one line without the position: "unknown name 'frequncy'" */
} ZekSfxError;

/* Any thread: parameter index (0 to ZEK_SFX_PARAMS - 1), or NULL beyond. */
const ZekSfxParam* zek_sfx_param(int index);

/* Any thread: the recipe of an empty text, every parameter at its initial value. */
void zek_sfx_defaults(ZekSfxRecipe* recipe);

/* Any thread: reads size bytes of recipe text into recipe. Returns the number
 * of errors; the first max of them go to errors[], in the order of the text.
 * With errors the recipe holds what could be read and must not be rendered. */
int zek_sfx_parse(const char* text, size_t size, ZekSfxRecipe* recipe, ZekSfxError* errors, int max);

/* Any thread: 0 if the recipe's values are within their ranges and agree
 * with each other (min_frequency below frequency, some length), else one
 * error of the kind zek_sfx_parse reports, at line 0. What zek_sfx_parse,
 * zek_sfx_preset and zek_sfx_mutate give always passes. */
int zek_sfx_check(const ZekSfxRecipe* recipe, ZekSfxError* error);

/* Any thread: the samples of attack + sustain + decay, each rounded: the
 * room zek_sfx_render needs. At most ZEK_SFX_SAMPLES_MAX. */
uint32_t zek_sfx_length(const ZekSfxRecipe* recipe);

/* Any thread: renders a recipe into out (zek_sfx_length samples of room),
 * using work (as many int32_t) on the way; a value out of its range is held
 * at its end. Returns the number of samples made, fewer than zek_sfx_length
 * where min_frequency ends the effect. */
uint32_t zek_sfx_render(const ZekSfxRecipe* recipe, int16_t* out, int32_t* work);

/* Any thread: the recipe of preset name ("coin", "laser", "explosion",
 * "powerup", "hurt", "jump", "blip" or "random") for seed. Returns 0 for an
 * unknown name, leaving recipe as it was. */
int zek_sfx_preset(const char* name, uint32_t seed, ZekSfxRecipe* recipe);

/* Any thread: the names of the presets, "coin, laser, ..., random". */
const char* zek_sfx_preset_names(void);

/* Any thread: nudges every amount that acts on the sound (not 0; not the
 * wave, the loop, the seed or the volume; not an arpeggio of whole
 * semitones; a duty only on a square, a vibrato rate only with a depth, and
 * so on: docs/sounds.md) by up to a tenth of its value either way, as seed
 * picks; the result passes zek_sfx_check. */
void zek_sfx_mutate(ZekSfxRecipe* recipe, uint32_t seed);

/* Any thread: zek_sfx_mutate, but a parameter i whose bit (1 << i) is set
 * in locked stays as it is; the others move as without the lock. */
void zek_sfx_mutate_locked(ZekSfxRecipe* recipe, uint32_t seed, uint64_t locked);

/* Any thread: the recipe as text: a first line "; " comment (none if comment
 * is NULL or empty; cut at 200 bytes), the wave, the frequency, the envelope
 * and the volume, then every other parameter that is not at its initial
 * value, one "name = value unit" a line. Writes at most size bytes with a
 * terminating zero, like snprintf, and returns the length of the whole text,
 * always below ZEK_SFX_WRITE_MAX. */
size_t zek_sfx_write(const ZekSfxRecipe* recipe, const char* comment, char* text, size_t size);

#ifdef __cplusplus
}
#endif

#endif /* ZEKSFX_H */
