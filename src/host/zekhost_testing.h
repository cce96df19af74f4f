/* SPDX-License-Identifier: Zlib */
/* zekhost_testing.h - what zek::host's own tests need beside its contract. */
#ifndef ZEKHOST_TESTING_H
#define ZEKHOST_TESTING_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Game, while no render runs: zek_host_reset, with the request counters
 * standing at last instead of 0, so the next request posted is last + 1:
 * numbers near 2^32 show whether every comparison of them wraps. */
void zek_host_reset_numbered(uint32_t last);

#ifdef __cplusplus
}
#endif

#endif /* ZEKHOST_TESTING_H */
