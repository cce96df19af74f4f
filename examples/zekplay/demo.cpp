// SPDX-License-Identifier: Zlib
#include "demo.h"

#include "zektones.h"

namespace play {

// Compiles the demo text and, if it loops, puts the fade after two passes of the loop.
Demo demo_score()
{
    Demo demo{zek::mml::compile(demo_text()), UINT64_MAX, 3 * ZEK_RATE};
    const zek::mml::Score& s = demo.score;
    if (s.loop >= 0) demo.fade_at = uint64_t(s.loop) + 2 * (s.length - uint64_t(s.loop));
    return demo;
}

}  // namespace play
