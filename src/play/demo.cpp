// SPDX-License-Identifier: Zlib
#include "demo.h"

#include "zektones.h"

namespace play {

Demo demoScore()
{
    Demo demo{zek::mml::compile(demoText()), UINT64_MAX, 3 * ZEK_RATE};
    const zek::mml::Score& s = demo.score;
    // A loop at 1000 in a score of length 5000 gives 1000 + 2 * 4000 = 9000.
    if (s.loop >= 0) demo.fadeAt = uint64_t(s.loop) + 2 * (s.length - uint64_t(s.loop));
    return demo;
}

}  // namespace play
