// SPDX-License-Identifier: Zlib
// A recipe as text, as zeksfx writes presets and mutations: what zek_sfx_parse
// reads back to the same values.
#include "sfx_internal.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kCommentMax = 200;  // bytes of the first line's comment that are kept

// Written whatever their values: what every effect has.
bool always(int index)
{
    return index == ZEK_SFX_WAVE || index == ZEK_SFX_FREQUENCY || index == ZEK_SFX_ATTACK || index == ZEK_SFX_SUSTAIN ||
           index == ZEK_SFX_DECAY || index == ZEK_SFX_VOLUME;
}

}  // namespace

extern "C" size_t zek_sfx_write(const ZekSfxRecipe* recipe, const char* comment, char* text, size_t size)
{
    char out[ZEK_SFX_WRITE_MAX];
    size_t n = 0;
    if (comment != nullptr && *comment != 0) {
        std::memcpy(out, "; ", 2);
        n = 2;
        for (size_t i = 0; comment[i] != 0 && i < kCommentMax; ++i)
            out[n++] = comment[i] == '\n' || comment[i] == '\r' ? ' ' : comment[i];
        out[n++] = '\n';
    }
    for (int i = 0; i < ZEK_SFX_PARAMS; ++i) {
        const ZekSfxParam* p = zek_sfx_param(i);
        const int64_t v = zek::sfx::held(i, recipe->value[i]);
        if (!always(i) && v == p->initial) continue;
        char value[24];
        if (i == ZEK_SFX_WAVE)
            std::snprintf(value, sizeof value, "%s", zek::sfx::waveName(v));
        else if (i == ZEK_SFX_LOOP)
            std::snprintf(value, sizeof value, "%s", zek::sfx::switchName(v));
        else if (i == ZEK_SFX_VOLUME_OF)
            std::snprintf(value, sizeof value, "%s", zek::sfx::levelName(v));
        else if (i == ZEK_SFX_SEED)
            std::snprintf(value, sizeof value, "%lld", (long long)v);
        else
            zek::sfx::formatHundredths(v, value);
        const int made =
            std::snprintf(out + n, sizeof out - n, "%s = %s%s%s\n", p->name, value, *p->unit ? " " : "", p->unit);
        n += size_t(made);
    }
    if (size > 0) {
        const size_t kept = n < size ? n : size - 1;
        std::memcpy(text, out, kept);
        text[kept] = 0;
    }
    return n;
}
