/* SPDX-License-Identifier: Zlib */
/* Scripted input, for a run without a player: one action a line, at a time
 * in milliseconds from the start ("1500 coin") or, after '@', in samples of
 * the game clock ("@33075 jump", as a run records what it played); '#'
 * starts a comment. */
#ifndef GAME_SCRIPT_H
#define GAME_SCRIPT_H

#include "sound.h"

#include <stdint.h>

enum { SCRIPT_MAX = 64 };        /* actions a script holds at most */
enum { SCRIPT_MS_MAX = 600000 }; /* ten minutes */

typedef struct Step {
    uint64_t at; /* sample */
    Action action;
} Step;

typedef struct Script {
    Step steps[SCRIPT_MAX];
    int count; /* in order of time */
} Script;

/* Reads the script at path; 0 with "path:line:col: error: ..." on standard
 * error if it cannot. */
int script_read(const char* path, Script* script);
/* Writes script to path in samples; 0 with the reason on standard error if it cannot. */
int script_write(const char* path, const Script* script);

#endif
