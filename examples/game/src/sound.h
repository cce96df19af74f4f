/* SPDX-License-Identifier: Zlib */
/* The example game's sound: what each action of the game asks of zek's
 * host. Every request is timed (the _at twins), so the game heard live and an
 * offline render of the same actions give the same samples. Game thread. */
#ifndef GAME_SOUND_H
#define GAME_SOUND_H

#include <stdint.h>

typedef enum { ACT_COIN, ACT_JUMP, ACT_PAUSE, ACT_NEXT, ACT_VOLUME, ACT_QUIT } Action;

/* Loads the effects and the songs from dir (the build's converted assets)
 * and starts the title song; before the audio runs. 0 if a file fails (the
 * reason on standard error). */
int sound_load(const char* dir);
/* Posts what action a asks for, taking effect at the game clock's sample at;
 * 0 if the host refused a request. ACT_VOLUME toggles the effects' volume
 * between full and half, the music's staying as it is. ACT_PAUSE while
 * paused ends the pause at once, whatever at (the game clock stands). */
int sound_act(Action a, uint64_t at);
/* The game clock's sample of the playing song's next beat (the song says
 * where its beats are: #beats), for a jump on the beat; now if none. */
uint64_t sound_next_beat(void);
int sound_paused(void);
/* Once the last unpause has been applied: the sample of the host's own
 * count (zek_host_samples) it was applied at; 0 before, and after the first
 * answer. */
uint64_t sound_resumed(void);
void sound_free(void); /* once the audio no longer runs */

#endif
