// SPDX-License-Identifier: Zlib
// The pitch of rendered sound, measured as the tests that listen to it need.
#ifndef ZEK_SUPPORT_PITCH_H
#define ZEK_SUPPORT_PITCH_H

#include "zemint.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zektest {

// Hz of samples from to to (at 22050 Hz), from the rising zero crossings,
// each placed between its two samples.
inline double frequency(const std::vector<int16_t>& s, size_t from, size_t to)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double t = double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * double(ZEK_RATE) / (last - first) : 0.0;
}

}  // namespace zektest

#endif
