// SPDX-License-Identifier: Zlib
// What the sound-effect tests share: a recipe's samples and their level.
#ifndef ZEK_TESTS_SFX_TEST_H
#define ZEK_TESTS_SFX_TEST_H

#include "synthesize.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace sfxtest {

// The samples of a recipe that must have no errors.
inline std::vector<int16_t> render(const std::string& text)
{
    const zek::sfx::Synthesis s = zek::sfx::synthesize(text);
    for (const ZekSfxError& e : s.errors) ADD_FAILURE() << zek::sfx::format("recipe", e) << "\n" << text;
    return s.samples;
}

// The largest magnitude from sample from to sample to.
inline int peak(const std::vector<int16_t>& s, size_t from = 0, size_t to = SIZE_MAX)
{
    int p = 0;
    for (size_t i = from; i < s.size() && i < to; ++i) p = std::max(p, std::abs(int(s[i])));
    return p;
}

}  // namespace sfxtest

#endif
