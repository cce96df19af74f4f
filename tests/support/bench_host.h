// SPDX-License-Identifier: Zlib
// Sets a workload up on the engine's globals (defined in bench_host.cpp).
#ifndef ZEK_SUPPORT_BENCH_HOST_H
#define ZEK_SUPPORT_BENCH_HOST_H

#include "workloads.h"

inline void setupGlobals(zekwork::Kind k, zekwork::Memory& m)
{
    int16_t** tables[4] = {TONE1, TONE2, TONE3, TONE4};
    zekwork::setup(k, m, _eff, _psg, tables);
    _pause = 0;
}

#endif
