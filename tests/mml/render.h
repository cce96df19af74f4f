// SPDX-License-Identifier: Zlib
// Compiled scores played through the engine on zek::host, with its tone
// tables (keys 0 to 84 play C1 to C8 in equal temperament). All that the
// tests need of a host is behind these functions.
#ifndef ZEK_MML_TEST_RENDER_H
#define ZEK_MML_TEST_RENDER_H

#include "zektones.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The first `samples` output samples of a score, master volume 16.
std::vector<int16_t> render(const std::vector<_NOTE>& score, size_t samples);

// Each channel's envelope level (0 to 100) for the output samples from `from`
// to `to`, one sample per engine call (the samples before go in large buffers);
// all 0 once the score has ended, as the engine then plays no tones.
std::vector<std::array<int16_t, ZEK_CHANNELS>> levels(const std::vector<_NOTE>& score, size_t from, size_t to);

// The key each channel plays at the given samples (after its pitch-down).
std::vector<std::array<int, ZEK_CHANNELS>> keys(const std::vector<_NOTE>& score, const std::vector<size_t>& at);

// Whether the engine can walk the score safely; why not in `why`.
bool engineSafe(const std::vector<_NOTE>& score, std::string& why);

#endif
