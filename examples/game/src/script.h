/* SPDX-License-Identifier: Zlib */
/* Scripted input, for a run without a player: one action a line, at a time
 * in milliseconds from the start ("1500 coin"); '#' starts a comment. */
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

#endif
