// SPDX-License-Identifier: Zlib
// Recipes made from the sounds of other sound-effect programs: jsfxr's
// parameters (its JSON export or its share code) and a ZzFX parameter
// array. Each maps the program's own formulas onto zeksfx's parameters as
// near as they go; every value outside zeksfx's range is held at its end
// with a warning, and so is every feature zeksfx does not have.
#ifndef ZEK_SFX_IMPORT_H
#define ZEK_SFX_IMPORT_H

#include "zeksfx.h"

#include <string>
#include <string_view>
#include <vector>

namespace zek::sfx {

struct Imported {
    ZekSfxRecipe recipe;                // valid where there are no errors
    std::vector<std::string> errors;    // "LINE:COL: error: ..." each, none if the text was read
    std::vector<std::string> warnings;  // "LINE:COL: warning: ..." each
};

// jsfxr's JSON export ({"wave_type": 0, "p_env_attack": 0, ...}) or its share
// code (the base58 text after the '#' of its address).
Imported fromJsfxr(std::string_view text);

// A ZzFX parameter array, "[1,.05,220,0,0,.1,...]" or "zzfx(...[,,925,.04])".
Imported fromZzfx(std::string_view text);

// What zeksfx --from-jsfxr (zzfx false) or --from-zzfx makes of the text of
// the file named path, said the same way by the tool and the studio: its
// messages ("path:LINE:COL: warning: ..."), and the recipe's text, with a
// first comment line naming the flag and the file, unless there are errors.
struct Import {
    bool ok = false;
    std::string recipe;
    std::vector<std::string> messages;
};
Import importAs(bool zzfx, std::string_view text, const std::string& path);

// What the importers share: a value in the recipe's units (880.0 for
// 880 Hz) put into parameter index, rounded to a hundredth and held within
// its range, with a warning at line:col where it is not.
void put(Imported& out, int index, double value, const std::string& at, const char* source);

// Messages that start "LINE:COL", put in the order of the text.
void inOrder(std::vector<std::string>& messages);

// "LINE:COL" of the byte at offset in text.
std::string where(std::string_view text, size_t offset);

}  // namespace zek::sfx

#endif
