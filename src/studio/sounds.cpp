// SPDX-License-Identifier: Zlib
// What the Sounds panel calls in its module (zeksounds.wasm): zek::sfx, the
// library zeksfx and games use, around one recipe that the panel edits,
// through its text or its controls. Values cross as doubles in hundredths of
// their unit (the seed as it is), which a double holds exactly.
#include "import.h"
#include "sfx_plan.h"
#include "zeksfx.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kMaxErrors = 64;  // errors of a text kept to show; the count is whole

struct Panel {
    ZekSfxRecipe recipe;                 // what the controls show and the sound plays
    ZekSfxError errors[kMaxErrors];      // of the last text read
    ZekSfxError refused;                 // why the last value set was refused
    char text[ZEK_SFX_WRITE_MAX + 256];  // the last recipe written as text
    int16_t* samples = nullptr;          // the last render, malloc'd
    uint32_t count = 0;                  // its samples
    zek::sfx::Plan plan{};               // the recipe of the last render as the synthesis works it out
    std::string imported;                // the last import's recipe text
    std::string said;                    // and its messages, a line each
} panel;

}  // namespace

extern "C" {

// The recipe of an empty text.
void zek_studio_sfx_defaults(void) { zek_sfx_defaults(&panel.recipe); }

// Reads size bytes of recipe text; returns the number of errors. Without
// errors the text's recipe becomes the panel's.
int zek_studio_sfx_parse(const char* text, uint32_t size)
{
    ZekSfxRecipe read;
    const int count = zek_sfx_parse(text, size, &read, panel.errors, kMaxErrors);
    if (count == 0) panel.recipe = read;
    return count;
}

int zek_studio_sfx_error_line(int i) { return panel.errors[i].line; }
int zek_studio_sfx_error_col(int i) { return panel.errors[i].col; }
const char* zek_studio_sfx_error_message(int i) { return panel.errors[i].message; }

// The parameters: name, unit, range and default (hundredths), whether a
// value must name its unit.
int zek_studio_sfx_params(void) { return ZEK_SFX_PARAMS; }
const char* zek_studio_sfx_param_name(int i) { return zek_sfx_param(i)->name; }
const char* zek_studio_sfx_param_unit(int i) { return zek_sfx_param(i)->unit; }
double zek_studio_sfx_param_min(int i) { return double(zek_sfx_param(i)->min); }
double zek_studio_sfx_param_max(int i) { return double(zek_sfx_param(i)->max); }
double zek_studio_sfx_param_initial(int i) { return double(zek_sfx_param(i)->initial); }
int zek_studio_sfx_param_needs_unit(int i) { return zek_sfx_param(i)->needsUnit; }

double zek_studio_sfx_value(int i) { return double(panel.recipe.value[i]); }

// Sets parameter i; false (the recipe as it was, the reason in
// zek_studio_sfx_refused) when the recipe would not pass zek_sfx_check.
bool zek_studio_sfx_set(int i, double value)
{
    ZekSfxRecipe changed = panel.recipe;
    changed.value[i] = int64_t(value);
    if (zek_sfx_check(&changed, &panel.refused) != 0) return false;
    panel.recipe = changed;
    return true;
}

const char* zek_studio_sfx_refused(void) { return panel.refused.message; }

// Preset name for seed becomes the recipe; false for an unknown name.
bool zek_studio_sfx_preset(const char* name, uint32_t seed) { return zek_sfx_preset(name, seed, &panel.recipe) != 0; }
const char* zek_studio_sfx_preset_names(void) { return zek_sfx_preset_names(); }

void zek_studio_sfx_mutate(uint32_t seed) { zek_sfx_mutate(&panel.recipe, seed); }

// Mutate with the parameters whose bits are set in low (0 to 31) and high
// (32 on) locked: a page's number holds 32 bits whole.
void zek_studio_sfx_mutate_locked(uint32_t seed, uint32_t low, uint32_t high)
{
    zek_sfx_mutate_locked(&panel.recipe, seed, uint64_t(high) << 32 | low);
}

// The recipe as zeksfx writes it, with a first comment line.
const char* zek_studio_sfx_text(const char* comment)
{
    zek_sfx_write(&panel.recipe, comment, panel.text, sizeof panel.text);
    return panel.text;
}

// A jsfxr sound (JSON or share code) or, zzfx true, a ZzFX parameter array,
// size bytes of the file name, as zeksfx --from-jsfxr or --from-zzfx makes
// it: false on errors; else its recipe is the panel's. Either way
// zek_studio_sfx_import_said gives the messages as zeksfx says them, and
// zek_studio_sfx_imported the recipe's text.
bool zek_studio_sfx_import(bool zzfx, const char* text, uint32_t size, const char* name)
{
    zek::sfx::Import in = zek::sfx::importAs(zzfx, std::string_view(text, size), name);
    panel.said.clear();
    for (const std::string& m : in.messages) panel.said += m + "\n";
    panel.imported = in.recipe;
    if (in.ok) zek_sfx_parse(in.recipe.data(), in.recipe.size(), &panel.recipe, nullptr, 0);
    return in.ok;
}

const char* zek_studio_sfx_import_said(void) { return panel.said.c_str(); }
const char* zek_studio_sfx_imported(void) { return panel.imported.c_str(); }

// Renders the recipe; returns the number of samples (0 if memory ran out).
uint32_t zek_studio_sfx_render(void)
{
    std::free(panel.samples);
    panel.count = 0;
    const uint32_t n = zek_sfx_length(&panel.recipe);
    panel.samples = static_cast<int16_t*>(std::malloc(2 * size_t(n ? n : 1)));
    int32_t* work = static_cast<int32_t*>(std::malloc(4 * size_t(n ? n : 1)));
    if (panel.samples != nullptr && work != nullptr) panel.count = zek_sfx_render(&panel.recipe, panel.samples, work);
    std::free(work);
    panel.plan = zek::sfx::planOf(panel.recipe);
    return panel.count;
}

const int16_t* zek_studio_sfx_samples(void) { return panel.samples; }

// The pitch at sample t of the last render, in Hz, as the synthesis works it
// out (slide, acceleration, vibrato, arpeggio, repeat).
double zek_studio_sfx_pitch(uint32_t t)
{
    const zek::sfx::Plan& p = panel.plan;
    const uint32_t tau = p.repeat != 0 ? t % p.repeat : t;
    const bool arpeggio = p.arpeggio != 0 && tau >= p.arpeggioAt;
    return double(zek::sfx::pitchAt(p, tau, t, arpeggio)) * ZEK_RATE / 4294967296.0;
}

}  // extern "C"
