// SPDX-License-Identifier: Zlib
#include "effect.h"

#include "files.h"
#include "zekhost.h"
#include "zeksfx.h"

#include <cstdlib>
#include <vector>

namespace play {

namespace {

// The length test comes first so that size() - 4 cannot wrap; a path that is just ".sfx" is no
// recipe.
bool isRecipe(const std::string& path) { return path.size() > 4 && path.compare(path.size() - 4, 4, ".sfx") == 0; }

// Every error of a recipe text, one "file:LINE:COL: error: message" a line as
// zeksfx gives them; empty when it reads.
std::string recipeErrors(const std::string& path, const std::string& text, ZekSfxRecipe& recipe)
{
    // The first parse has no room for errors and serves for its count, which sizes the array the
    // second one fills.
    const int count = zek_sfx_parse(text.data(), text.size(), &recipe, nullptr, 0);
    std::vector<ZekSfxError> errors(size_t(count > 0 ? count : 0));
    if (count > 0) zek_sfx_parse(text.data(), text.size(), &recipe, errors.data(), count);
    std::string lines;
    for (const ZekSfxError& e : errors) {
        lines += (lines.empty() ? "" : "\n") + path + ":" + std::to_string(e.line) + ":" + std::to_string(e.col) +
                 ": error: " + e.message;
    }
    return lines;
}

}  // namespace

// Returns null on failure with the reason in lines; for a recipe, size is written only on success.
Owned loadEffect(const std::string& path, uint32_t& size, std::string& lines)
{
    if (!isRecipe(path)) {
        char err[8192];
        Owned samples(zek_load_effect(path.c_str(), &size, err, sizeof err));
        if (!samples) lines = std::string("ERROR: ") + err;
        return samples;
    }
    std::string text, why;
    if (!zek::files::readText(path, ZEK_SFX_TEXT_MAX, text, why)) {
        lines = "ERROR: " + path + ": " + why;
        return nullptr;
    }
    ZekSfxRecipe recipe;
    lines = recipeErrors(path, text, recipe);
    if (!lines.empty()) return nullptr;
    std::vector<int16_t> out(zek_sfx_length(&recipe));
    std::vector<int32_t> work(out.size());
    // The count the render returns becomes the size of out, so the byte size below follows it, not
    // the length asked for before.
    out.resize(zek_sfx_render(&recipe, out.data(), work.data()));
    // 16-bit little-endian, as the engine plays them, in memory the host frees.
    const size_t bytes = 2 * out.size();
    Owned samples(static_cast<uint8_t*>(std::malloc(bytes)));
    if (!samples) {
        lines = "ERROR: no memory for the samples of " + path;
        return nullptr;
    }
    // The cast to uint16_t splits the bit pattern, whatever the machine's byte order: -2 is
    // 0xfffe, stored as fe, then ff.
    for (size_t i = 0; i < out.size(); ++i) {
        samples.get()[2 * i] = uint8_t(uint16_t(out[i]) & 0xff);
        samples.get()[2 * i + 1] = uint8_t(uint16_t(out[i]) >> 8);
    }
    size = uint32_t(bytes);
    return samples;
}

}  // namespace play
