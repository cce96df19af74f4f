// SPDX-License-Identifier: Zlib
// Mutation: "more like this", a small random nudge of every amount that
// acts on the sound; the choices (the wave, the loop, the seed, a whole
// number of semitones), the volume and what the caller locks stay.
#include "sfx_internal.h"

namespace {

// Whether a parameter's value acts on the sound of this recipe.
bool acts(const int64_t* v, int index)
{
    const bool square = v[ZEK_SFX_WAVE] == ZEK_SFX_SQUARE;
    switch (index) {
    case ZEK_SFX_WAVE:
    case ZEK_SFX_VOLUME:
    case ZEK_SFX_SEED:
    case ZEK_SFX_LOOP:
    case ZEK_SFX_VOLUME_OF: return false;               // choices and the level, not amounts of the sound
    case ZEK_SFX_ARPEGGIO: return v[index] % 100 != 0;  // an interval on the semitone grid stays on it
    case ZEK_SFX_ARPEGGIO_TIME: return v[ZEK_SFX_ARPEGGIO] != 0;
    case ZEK_SFX_VIBRATO_RATE: return v[ZEK_SFX_VIBRATO_DEPTH] != 0;
    case ZEK_SFX_DUTY:
    case ZEK_SFX_DUTY_SWEEP: return square;
    case ZEK_SFX_REPEAT:
        return v[ZEK_SFX_SLIDE] != 0 || v[ZEK_SFX_SLIDE_ACCEL] != 0 || v[ZEK_SFX_SLIDE_HZ] != 0 ||
               v[ZEK_SFX_SLIDE_HZ_ACCEL] != 0 || v[ZEK_SFX_ARPEGGIO] != 0 || (square && v[ZEK_SFX_DUTY_SWEEP] != 0);
    case ZEK_SFX_LOWPASS_SWEEP:
    case ZEK_SFX_RESONANCE: return v[ZEK_SFX_LOWPASS] != 0;
    case ZEK_SFX_HIGHPASS_SWEEP: return v[ZEK_SFX_HIGHPASS] != 0;
    case ZEK_SFX_PUNCH:
    case ZEK_SFX_SUSTAIN_LEVEL: return v[ZEK_SFX_SUSTAIN] != 0;
    default: return true;
    }
}

}  // namespace

extern "C" void zek_sfx_mutate_locked(ZekSfxRecipe* recipe, uint32_t seed, uint64_t locked)
{
    zek::sfx::Draw d(seed, 0x5bd1e995u);
    int64_t* v = recipe->value;
    for (int i = 0; i < ZEK_SFX_PARAMS; ++i) v[i] = zek::sfx::held(i, v[i]);
    const ZekSfxRecipe before = *recipe;
    for (int i = 0; i < ZEK_SFX_PARAMS; ++i) {
        // One draw for every parameter, so that a lock leaves the others' nudges as they were.
        const int64_t nudge = d.in(-100, 100);
        const int64_t b = before.value[i];
        if ((locked >> i & 1) || b == 0 || !acts(before.value, i)) continue;
        // Up to a tenth either way, never to 0: what is in use stays in use.
        const int64_t nudged = b + b * nudge / 1000;
        v[i] = zek::sfx::held(i, nudged != 0 ? nudged : b);
    }
    const bool minLocked = locked >> ZEK_SFX_MIN_FREQUENCY & 1;
    if (v[ZEK_SFX_MIN_FREQUENCY] >= v[ZEK_SFX_FREQUENCY]) {
        if (minLocked)
            v[ZEK_SFX_FREQUENCY] = before.value[ZEK_SFX_FREQUENCY];
        else
            v[ZEK_SFX_MIN_FREQUENCY] = v[ZEK_SFX_FREQUENCY] * 9 / 10;
    }
    if (zek_sfx_length(recipe) == 0) *recipe = before;
}

extern "C" void zek_sfx_mutate(ZekSfxRecipe* recipe, uint32_t seed) { zek_sfx_mutate_locked(recipe, seed, 0); }
