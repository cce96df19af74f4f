/* SPDX-License-Identifier: Zlib */
#include "sound.h"

#include <stdio.h>
#include <stdlib.h>
#include <zekhost.h>

enum { COIN = 0, JUMP = 1 }; /* effect slots */
enum { FADE = ZEK_RATE };    /* the title fades out over a second */
enum { HALF = ZEK_GAIN_UNIT / 2 };

/* Each effect at full volume and a copy at half: a change of the effects'
 * volume loads the other into the slot. Both live until sound_free, so no
 * request ever needs to wait for the audio side to let go of one. */
static uint8_t* effects[2][2]; /* [slot][0 full, 1 half] */
static uint32_t sizes[2];
static int quiet;
static _NOTE* songs[2];
static int paused;
static uint64_t paused_at; /* the game clock's sample where the pause began: it stands there */
static uint32_t resume;    /* the unpause request while it may wait, else 0 */

static int load(const char* dir, const char* name, int slot)
{
    char path[1024], err[256];
    snprintf(path, sizeof path, "%s/%s", dir, name);
    effects[slot][0] = zek_load_effect(path, &sizes[slot], err, sizeof err);
    if (!effects[slot][0]) {
        fprintf(stderr, "game: %s\n", err);
        return 0;
    }
    effects[slot][1] = malloc(sizes[slot] ? sizes[slot] : 1);
    return effects[slot][1] && zek_effect_gain(effects[slot][1], effects[slot][0], sizes[slot], HALF) &&
           zek_host_load(slot, effects[slot][0], sizes[slot]);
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
    quiet = 0;
    paused = 0;
    resume = 0;
    return load(dir, "sfx/coin.eff", COIN) && load(dir, "sfx/jump.eff", JUMP) && songs[0] && songs[1] &&
           zek_host_score(songs[0], ZEK_START_MVOL);
}

int sound_paused(void) { return paused; }

uint64_t sound_resumed(void)
{
    uint64_t samples, game;
    if (!resume || !zek_host_done(resume)) return 0;
    /* From the unpause on, the clocks run together, the game's behind by
     * the pause: both read from one buffer. */
    do {
        samples = zek_host_samples();
        game = zek_host_game_samples();
    } while (samples != zek_host_samples());
    resume = 0;
    return paused_at + (samples - game);
}

uint64_t sound_next_beat(void)
{
    const uint64_t beat = zek_host_next_beat();
    return beat ? beat : zek_host_game_samples();
}

int sound_act(Action a, uint64_t at)
{
    switch (a) {
    case ACT_COIN: return zek_host_start_at(COIN, at);
    case ACT_JUMP: return zek_host_start_at(JUMP, at);
    case ACT_PAUSE:
        /* The game clock stands while paused: a timed unpause would never
         * come due, so the unpause is posted when it is meant. */
        paused = !paused;
        if (paused) {
            paused_at = at;
            return zek_host_pause_at(true, at);
        }
        if (!zek_host_pause(false)) return 0;
        resume = zek_host_posted();
        return 1;
    case ACT_NEXT: return zek_host_fade_at(FADE, at) && zek_host_score_at(songs[1], ZEK_START_MVOL, at + FADE);
    case ACT_VOLUME:
        quiet = !quiet;
        return zek_host_load_at(COIN, effects[COIN][quiet], sizes[COIN], at) &&
               zek_host_load_at(JUMP, effects[JUMP][quiet], sizes[JUMP], at);
    case ACT_QUIT: return 1;
    }
    return 0;
}

void sound_free(void)
{
    int i;
    for (i = 0; i < 2; ++i) {
        free(effects[i][0]);
        free(effects[i][1]);
        free(songs[i]);
        effects[i][0] = effects[i][1] = NULL;
        songs[i] = NULL;
    }
}
