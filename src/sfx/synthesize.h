// SPDX-License-Identifier: Zlib
// The sound-effect library for C++ programs (the tools, zekplay, the tests):
// text in, every error or the samples out, and the files the samples go in.
// Header-only, so that the library itself stays free of the C++ runtime.
#ifndef ZEK_SFX_SYNTHESIZE_H
#define ZEK_SFX_SYNTHESIZE_H

#include "zeksfx.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zek::sfx {

struct Synthesis {
    std::vector<ZekSfxError> errors;  // every error of the text, in its order
    std::vector<int16_t> samples;     // the effect; empty when there are errors
};

// Reads and renders a recipe.
inline Synthesis synthesize(std::string_view text)
{
    Synthesis s;
    ZekSfxRecipe recipe;
    const int count = zek_sfx_parse(text.data(), text.size(), &recipe, nullptr, 0);
    if (count > 0) {
        s.errors.resize(size_t(count));
        zek_sfx_parse(text.data(), text.size(), &recipe, s.errors.data(), count);
        return s;
    }
    s.samples.resize(zek_sfx_length(&recipe));
    std::vector<int32_t> work(s.samples.size());
    s.samples.resize(zek_sfx_render(&recipe, s.samples.data(), work.data()));
    return s;
}

// "file:LINE:COL: error: message", without a newline.
inline std::string format(std::string_view file, const ZekSfxError& e)
{
    return std::string(file) + ":" + std::to_string(e.line) + ":" + std::to_string(e.col) + ": error: " + e.message;
}

// The samples as 16-bit little-endian bytes, as the engine plays them.
inline std::string sampleBytes(const std::vector<int16_t>& samples)
{
    std::string out(2 * samples.size(), '\0');
    for (size_t i = 0; i < samples.size(); ++i) {
        out[2 * i] = char(uint16_t(samples[i]) & 0xff);
        out[2 * i + 1] = char(uint16_t(samples[i]) >> 8);
    }
    return out;
}

// The recipe as text, with a first comment line.
inline std::string text(const ZekSfxRecipe& recipe, const std::string& comment)
{
    char out[ZEK_SFX_WRITE_MAX];
    zek_sfx_write(&recipe, comment.c_str(), out, sizeof out);
    return out;
}

}  // namespace zek::sfx

#endif
