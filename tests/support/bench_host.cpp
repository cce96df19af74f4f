// SPDX-License-Identifier: Zlib
// The benchmarks' host: the globals and the cheapest hooks a game can have.
#include "zemint.h"

_EFF _eff[256];
_PSG _psg;
uint8_t _pause;
int16_t* TONE1[85];
int16_t* TONE2[85];
int16_t* TONE3[85];
int16_t* TONE4[85];

extern "C" void eff_pos(_EFF* e, uint32_t pos) { e->pos = pos; }
extern "C" void eff_flag(_EFF* e, uint16_t flag) { e->flag = flag; }
extern "C" int zem_getmute(void) { return 0; }
