// SPDX-License-Identifier: Zlib
// The built-in demo tune of zekplay: demo.mml, built in as text and compiled
// when it plays.
#ifndef ZEKPLAY_DEMO_H
#define ZEKPLAY_DEMO_H

#include "mml.h"

#include <cstdint>
#include <string_view>

namespace play {

constexpr char kDemoName[] = "demo.mml";  // the name its errors give

// The text of demo.mml as it was at build time.
std::string_view demoText();

// The tune compiled, and where the host fades it out: after the second round
// of its loop (never, if it does not loop), over 3 s.
struct Demo {
    zek::mml::Score score;  // with errors only if demo.mml has them
    uint64_t fadeAt;        // sample at which the host starts the fade; UINT64_MAX: none
    uint32_t fadeLength;    // samples the fade takes from the score's master volume to 0
};
Demo demoScore();

}  // namespace play

#endif
