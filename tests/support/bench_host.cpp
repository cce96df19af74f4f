// SPDX-License-Identifier: Zlib
// The benchmarks' host: the globals and the cheapest hooks a game can have.
#include "zemint.h"

_EFF _eff[ZEK_SLOTS];
_PSG _psg;
uint8_t _pause;
int16_t* TONE1[ZEK_KEYS];
int16_t* TONE2[ZEK_KEYS];
int16_t* TONE3[ZEK_KEYS];
int16_t* TONE4[ZEK_KEYS];

extern "C" void eff_pos(_EFF* e, uint32_t pos) { e->pos = pos; }
extern "C" void eff_flag(_EFF* e, uint16_t flag) { e->flag = flag; }
extern "C" int zem_getmute(void) { return 0; }
