/* SPDX-License-Identifier: Zlib */
#include "sound.h"

#include <stdio.h>
#include <stdlib.h>
#include <zekhost.h>

enum { COIN = 0, JUMP = 1 };              /* effect slots */
enum { FADE = ZEK_RATE };                 /* the title fades out over a second */
static const uint64_t kTitleBeat = 11025; /* 120 beats a minute */
static const uint64_t kLevelBeat = 8820;  /* 150 */

static uint8_t* effects[2];
static _NOTE* songs[2];
static uint64_t song_start; /* the sample the playing song's first beat falls on */
static uint64_t beat;
static uint64_t paused_at; /* 0: not paused */

static int load(const char* dir, const char* name, int slot)
{
    char path[1024], err[256];
    uint32_t size;
    snprintf(path, sizeof path, "%s/%s", dir, name);
    effects[slot] = zek_load_effect(path, &size, err, sizeof err);
    if (!effects[slot]) fprintf(stderr, "game: %s\n", err);
    return effects[slot] && zek_host_load(slot, effects[slot], size);
}

static _NOTE* song(const char* dir, const char* name)
{
    char path[1024], err[256];
    uint32_t count;
    _NOTE* notes;
    snprintf(path, sizeof path, "%s/%s", dir, name);
    notes = zek_load_score(path, &count, err, sizeof err);
    if (!notes) fprintf(stderr, "game: %s\n", err);
    return notes;
}

int sound_load(const char* dir)
{
    zek_tones_fill();
    zek_host_reset();
    songs[0] = song(dir, "music/title.score");
    songs[1] = song(dir, "music/level.score");
    song_start = 0;
    beat = kTitleBeat;
    paused_at = 0;
    return load(dir, "sfx/coin.eff", COIN) && load(dir, "sfx/jump.eff", JUMP) && songs[0] && songs[1] &&
           zek_host_score(songs[0], ZEK_START_MVOL);
}

/* The first beat of the song at or after sample at. */
static uint64_t next_beat(uint64_t at)
{
    if (at <= song_start) return song_start;
    return song_start + (at - song_start + beat - 1) / beat * beat;
}

int sound_act(Action a, uint64_t at)
{
    switch (a) {
    case ACT_COIN: return zek_host_start_at(COIN, at);
    case ACT_JUMP: return zek_host_start_at(JUMP, next_beat(at));
    case ACT_PAUSE:
        /* The song holds while paused: its beats come later by as long. */
        if (paused_at) song_start += at - paused_at;
        paused_at = paused_at ? 0 : at;
        return zek_host_pause_at(paused_at != 0, at);
    case ACT_NEXT:
        song_start = at + FADE;
        beat = kLevelBeat;
        return zek_host_fade_at(FADE, at) && zek_host_score_at(songs[1], ZEK_START_MVOL, at + FADE);
    case ACT_QUIT: return 1;
    }
    return 0;
}

void sound_free(void)
{
    int i;
    for (i = 0; i < 2; ++i) {
        free(effects[i]);
        free(songs[i]);
        effects[i] = NULL;
        songs[i] = NULL;
    }
}
