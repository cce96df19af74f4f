// SPDX-License-Identifier: Zlib
// What the importers share: values held within zeksfx's ranges, and places.
#include "import.h"

#include "sfx_internal.h"
#include "synthesize.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zek::sfx {

// Turns the text of a foreign sound into a recipe's text, and gives parsers their shared helpers.
// importAs picks the parser, then prefixes its messages with the path. Inside fromJsfxr, where
// supplies positions, put stores each converted number and may add a warning, and inOrder sorts
// the warnings last.
Import importAs(bool zzfx, std::string_view source, const std::string& path)
{
    Import made;
    if (source.size() > ZEK_SFX_TEXT_MAX) {
        made.messages.push_back(path + ": error: longer than " + std::to_string(ZEK_SFX_TEXT_MAX) + " bytes");
        return made;
    }
    const Imported in = zzfx ? fromZzfx(source) : fromJsfxr(source);
    // With errors present the warnings are dropped, and no recipe text is made.
    for (const std::string& m : in.errors.empty() ? in.warnings : in.errors) made.messages.push_back(path + ":" + m);
    if (!in.errors.empty()) return made;
    const char* from = zzfx ? "--from-zzfx" : "--from-jsfxr";
    // Without a '/', npos + 1 wraps to 0 and keeps the whole path.
    made.recipe = text(in.recipe, std::string("zeksfx ") + from + " " + path.substr(path.find_last_of('/') + 1));
    made.ok = true;
    return made;
}

std::string where(std::string_view text, size_t offset)
{
    // Both count from 1, and col counts bytes: offset 3 in "{\n \"a" gives 2:2.
    int line = 1, col = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n')
            ++line, col = 1;
        else
            ++col;
    }
    return std::to_string(line) + ":" + std::to_string(col);
}

void put(Imported& out, int index, double value, const std::string& at, const char* source)
{
    const ZekSfxParam* p = zek_sfx_param(index);
    const double hundredths = std::round(value * 100);
    // Casting NaN or an out-of-range double to int64_t is undefined, hence the bound before the
    // cast.
    int64_t v = std::isfinite(hundredths) && std::fabs(hundredths) < 1e15 ? int64_t(hundredths) : p->max;
    if (std::isfinite(hundredths) && hundredths < 0 && v == p->max) v = p->min;
    const int64_t kept = held(index, v);
    if (kept != v) {
        char asked[24], lo[24], hi[24], made[24];
        formatHundredths(v, asked);
        formatHundredths(p->min, lo);
        formatHundredths(p->max, hi);
        formatHundredths(kept, made);
        out.warnings.push_back(at + ": warning: " + source + " makes " + p->name + " " + asked + " " + p->unit +
                               ", outside zeksfx's " + lo + " to " + hi + " " + p->unit + ": made " + made);
    }
    out.recipe.value[index] = kept;
}

void inOrder(std::vector<std::string>& messages)
{
    const auto place = [](const std::string& m) {
        const char* p = m.c_str();
        char* end = nullptr;
        const long line = std::strtol(p, &end, 10);
        // end stands on the colon, so each message must begin with LINE:COL.
        return std::make_pair(line, std::strtol(end + 1, nullptr, 10));
    };
    // Numeric order puts 2:9 before 2:10; messages at one place keep their order.
    std::stable_sort(messages.begin(), messages.end(),
                     [&](const std::string& a, const std::string& b) { return place(a) < place(b); });
}

}  // namespace zek::sfx
