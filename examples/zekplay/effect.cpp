// SPDX-License-Identifier: Zlib
#include "effect.h"

#include "files.h"
#include "synthesize.h"
#include "zekhost.h"

#include <cstdlib>
#include <cstring>

namespace play {

namespace {

// Turns a path into samples the caller owns: a .sfx recipe is read as text and synthesised here,
// while other paths go to the host's loader. Failure gives null with the reason in lines, one line
// per recipe error.
bool isRecipe(const std::string& path) { return path.size() > 4 && path.compare(path.size() - 4, 4, ".sfx") == 0; }

}  // namespace

Owned loadEffect(const std::string& path, uint32_t& size, std::string& lines)
{
    // The suffix match is case-sensitive and needs a character before it, so "a.SFX" and ".sfx"
    // both take this branch.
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
    const zek::sfx::Synthesis s = zek::sfx::synthesize(text);
    if (!s.errors.empty()) {
        lines.clear();
        for (const ZekSfxError& e : s.errors) lines += (lines.empty() ? "" : "\n") + zek::sfx::format(path, e);
        return nullptr;
    }
    const std::string bytes = zek::sfx::sampleBytes(s.samples);
    Owned samples(static_cast<uint8_t*>(std::malloc(bytes.size())));
    if (!samples) {
        lines = "ERROR: no memory for the samples of " + path;
        return nullptr;
    }
    std::memcpy(samples.get(), bytes.data(), bytes.size());
    size = uint32_t(bytes.size());
    return samples;
}

}  // namespace play
