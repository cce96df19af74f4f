/* SPDX-License-Identifier: Zlib */
/* The example game's sound: what each action of the game asks of zek's
 * host. Every request is timed (the _at twins), so the game heard live and an
 * offline render of the same actions give the same samples. Game thread. */
#ifndef GAME_SOUND_H
#define GAME_SOUND_H

#include <stdint.h>

typedef enum { ACT_COIN, ACT_JUMP, ACT_PAUSE, ACT_NEXT, ACT_QUIT } Action;

/* Loads the effects and the songs from dir (the build's converted assets)
 * and starts the title song; before the audio runs. 0 if a file fails (the
 * reason on standard error). */
int sound_load(const char* dir);
/* Posts what action a asks for, taking effect at sample at (or the next beat
 * of the song from there, for the jump); 0 if the host refused a request. */
int sound_act(Action a, uint64_t at);
void sound_free(void); /* once the audio no longer runs */

#endif
