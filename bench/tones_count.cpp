// SPDX-License-Identifier: Zlib
// Makes the tone tables once, for an instruction counter (bench/count.sh
// counts zek_tones_fill): the work a game does before its first sound.
#include "zektones.h"

#include <cstdio>

int main()
{
    zek_tones_fill();
    std::printf("tones: key 45 of set 1 has %d entries\n", TONE1[45][0]);
    return 0;
}
