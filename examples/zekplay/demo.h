// The built-in demo tune of zekplay.
#ifndef ZEKPLAY_DEMO_H
#define ZEKPLAY_DEMO_H

#include "zemint.h"

#include <cstdint>
#include <vector>

namespace play {

constexpr uint16_t kStartMvol = 16;  // master volume before a score sets its own

// A short tune that loops its second half, and the point where the host
// starts fading it out.
struct Demo {
    std::vector<_NOTE> score;
    uint32_t fade_at;      // sample at which the host starts the fade
    uint32_t fade_length;  // samples the fade takes from the demo's master volume to 0
};
Demo demo_score();

}  // namespace play

#endif
