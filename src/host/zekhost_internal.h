/* SPDX-License-Identifier: Zlib */
/* zekhost_internal.h - what the host's files share beside zekhost.h. */
#ifndef ZEKHOST_INTERNAL_H
#define ZEKHOST_INTERNAL_H

#include "zemint.h"

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Game: the last render's score (its records, NULL for none), the game clock
 * and the score's samples, all from that one render; false while no score
 * plays (zek_host_score_playing). */
bool zek_host_shown_score(const _NOTE** notes, uint64_t* game, uint64_t* score);

/* Game: a score request for notes was posted; its beat map is read now. */
void zek_beats_posted(const _NOTE* notes);
void zek_beats_reset(void); /* game: no maps kept */

#ifdef __cplusplus
}
#endif

#endif /* ZEKHOST_INTERNAL_H */
