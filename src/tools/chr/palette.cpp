// SPDX-License-Identifier: Zlib
#include "palette.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace zek::chr {

namespace {

// Packs an entry as 0xRRGGBB from its stored blue, green, red order: bytes 10, 20, 30 give
// 0x1e140a. The reserved byte is left out, so entries that differ only there compare equal.
uint32_t colourOf(const Picture& p, int e)
{
    return uint32_t(p.palette[4 * e + 2]) << 16 | uint32_t(p.palette[4 * e + 1]) << 8 | p.palette[4 * e];
}

std::string hexOf(uint32_t rgb)
{
    char s[16];
    std::snprintf(s, sizeof s, "#%06x", unsigned(rgb));
    return s;
}

// Marks each index the pixels hold, then collects the marks in ascending order without duplicates,
// the sorted form indexList takes in differences().
std::vector<int> usedEntries(const Picture& p)
{
    bool seen[256] = {};
    for (uint8_t i : p.pixels) seen[i] = true;
    std::vector<int> used;
    for (int e = 0; e < 256; ++e)
        if (seen[e]) used.push_back(e);
    return used;
}

// The master's entry for entry e of the picture, or -1.
int match(const Picture& picture, int e, int transparent, const Master& master)
{
    // The transparent role outranks colour here: the two entries are paired even when their
    // colours differ.
    if (e == transparent && master.transparent >= 0) return master.transparent;
    const uint32_t c = colourOf(picture, e);
    // The lowest index wins among duplicate colours. The master's transparent entry is passed
    // over, and serves below only when no other entry has the colour.
    for (int k = 0; k < master.entries; ++k)
        if (k != master.transparent && colourOf(master.picture, k) == c) return k;
    if (master.transparent >= 0 && colourOf(master.picture, master.transparent) == c) return master.transparent;
    return -1;
}

}  // namespace

std::string differences(const Picture& picture, const Master& master, const std::string& name)
{
    constexpr size_t kShown = 4;  // entries shown with their colours
    std::vector<int> differ;
    std::string shown;
    for (int e : usedEntries(picture)) {
        // An entry past the master's own count differs whatever bytes its palette holds there:
        // with 16 entries, a pixel of index 20 is reported as "none there".
        if (e < master.entries && colourOf(picture, e) == colourOf(master.picture, e)) continue;
        differ.push_back(e);
        if (differ.size() <= kShown)
            shown += "; " + std::to_string(e) + " " + hexOf(colourOf(picture, e)) + " here, " +
                     (e < master.entries ? hexOf(colourOf(master.picture, e)) + " there" : "none there");
    }
    if (differ.empty()) return "";
    return (differ.size() == 1 ? "entry " : "entries ") + indexList(differ) + " differ" +
           (differ.size() == 1 ? "s" : "") + " from " + name + "'s palette" + shown +
           (differ.size() > kShown ? "; ..." : "") + " (--remap maps the colours onto its entries)";
}

std::string remap(Picture& picture, int& transparent, const Master& master, const std::string& name)
{
    constexpr int kShown = 8;  // missing colours named
    int to[256] = {};
    std::string missing;
    int count = 0;
    for (int e : usedEntries(picture)) {
        to[e] = match(picture, e, transparent, master);
        // count rises only for a missing colour, so it covers them all while the text names the
        // first eight.
        if (to[e] >= 0 || ++count > kShown) continue;
        missing += (count > 1 ? ", " : "") + hexOf(colourOf(picture, e)) + " (entry " + std::to_string(e) + " here)";
    }
    if (count)
        return std::to_string(count) + (count == 1 ? " colour is" : " colours are") + " missing from " + name +
               "'s palette: " + missing + (count > kShown ? ", ..." : "");
    // Nothing in the picture changes before this point, and each index a pixel holds now has a
    // match from 0 to 255, so the cast loses nothing.
    for (uint8_t& p : picture.pixels) p = uint8_t(to[p]);
    if (transparent >= 0) transparent = to[transparent];
    std::copy(std::begin(master.picture.palette), std::end(master.picture.palette), picture.palette);
    return "";
}

}  // namespace zek::chr
