// SPDX-License-Identifier: Zlib
#include "chr.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace zek::chr {

// Turns the bytes of a character-graphics file into a Picture and back, and words the findings
// about one as text. parse takes the size from the head first, because fileSize needs it to give
// the length that decides the Shape; it then works on a zero-filled copy of exactly that length,
// so surplus bytes drop out. bytesOf writes the same layout. report gathers the used entries in
// ascending order and hands them to indexList and duplicates, which rely on that order.
Shape parse(const uint8_t* data, size_t size, Picture& picture)
{
    picture = Picture{};
    if (size < kHeadBytes || data[0] != 'S' || data[1] != 'Z') return Shape::kUntagged;
    picture.width = data[2] + 1;
    picture.height = data[3] + 1;
    const size_t whole = fileSize(picture);
    // Missing bytes stay 0: a short palette reads as black entries, short
    // pixels as entry 0, so a report can still show what is there.
    std::vector<uint8_t> file(whole, 0);
    std::memcpy(file.data(), data, std::min(size, whole));
    std::memcpy(picture.palette, file.data() + kHeadBytes, kPaletteBytes);
    picture.pixels.assign(file.begin() + kPixelsAt, file.end());
    return size == whole ? Shape::kWhole : size < whole ? Shape::kShort : Shape::kLong;
}

// The head and palette take 4 + 1024 bytes, so a 2 x 3 picture gives 1028 + 6 = 1034.
size_t fileSize(const Picture& picture) { return kPixelsAt + size_t(picture.width) * size_t(picture.height); }

std::vector<uint8_t> bytesOf(const Picture& picture)
{
    std::vector<uint8_t> out(fileSize(picture), 0);
    out[0] = 'S';
    out[1] = 'Z';
    // One less than the side is stored, which lets a byte hold 256 as 255; width and height must
    // be 1 to 256 here.
    out[2] = uint8_t(picture.width - 1);
    out[3] = uint8_t(picture.height - 1);
    std::memcpy(out.data() + kHeadBytes, picture.palette, kPaletteBytes);
    // The smaller length is copied: a pixel vector that is too short leaves zeros at the end, one
    // that is too long is cut.
    std::memcpy(out.data() + kPixelsAt, picture.pixels.data(), std::min(picture.pixels.size(), out.size() - kPixelsAt));
    return out;
}

std::string indexList(const std::vector<int>& sorted)
{
    std::string s;
    // j moves to the end of the run that starts at i: 4 5 6 9 gives 4-6, then i moves on to the 9.
    // The input must ascend without repeats, since 5 5 would be listed twice.
    for (size_t i = 0; i < sorted.size();) {
        size_t j = i;
        while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1) ++j;
        if (!s.empty()) s += ' ';
        s += std::to_string(sorted[i]);
        if (j > i) s += '-' + std::to_string(sorted[j]);
        i = j + 1;
    }
    return s.empty() ? "none" : s;
}

namespace {

// An entry's colour as red << 16 | green << 8 | blue; the reserved byte is
// not part of it.
uint32_t colourOf(const Picture& picture, int entry)
{
    const uint8_t* e = picture.palette + 4 * entry;
    return uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
}

std::string lengthLine(const Picture& picture, size_t size)
{
    const size_t whole = fileSize(picture);
    std::string s = "length: " + std::to_string(size) + " bytes";
    if (size == whole) return s + ", as the head says\n";
    s += ", the head says " + std::to_string(whole);
    if (size < whole) return s + " (" + std::to_string(whole - size) + " missing)\n";
    return s + " (" + std::to_string(size - whole) + " too many)\n";
}

// Used entries that share their colour with another used entry, a group per
// colour: "2 3 (#ff0000); 7 9 (#00ff00)". Two entries of one colour look the
// same in the paint program and differ for the game.
std::string duplicates(const Picture& picture, const std::vector<int>& used)
{
    std::map<uint32_t, std::vector<int>> byColour;
    for (int e : used) byColour[colourOf(picture, e)].push_back(e);
    std::vector<std::vector<int>> groups;
    for (auto& [colour, entries] : byColour)
        if (entries.size() > 1) groups.push_back(entries);
    // The map orders the groups by colour; vectors compare from their first element, so sorting
    // puts the group with the lowest entry first.
    std::sort(groups.begin(), groups.end());
    std::string s;
    for (const auto& g : groups) {
        char hex[16];
        std::snprintf(hex, sizeof hex, " (#%06x)", unsigned(colourOf(picture, g[0])));
        s += (s.empty() ? "" : "; ") + indexList(g) + hex;
    }
    return s.empty() ? "none" : s;
}

}  // namespace

std::string report(const Picture& picture, size_t size, size_t present)
{
    bool seen[256] = {};
    // The count from a file that is too long exceeds the picture's pixels; the clamp keeps the
    // loop inside the vector.
    present = std::min(present, picture.pixels.size());
    for (size_t i = 0; i < present; ++i) seen[picture.pixels[i]] = true;
    std::vector<int> used, black;
    for (int e = 0; e < 256; ++e) {
        if (!seen[e]) continue;
        used.push_back(e);
        if (colourOf(picture, e) == 0) black.push_back(e);
    }
    std::string s = "size: " + std::to_string(picture.width) + " x " + std::to_string(picture.height) + "\n";
    s += lengthLine(picture, size);
    s += "entries used: " + std::to_string(used.size());
    s += used.empty() ? "\n" : " (" + indexList(used) + ")\n";
    s += "used but black: " + indexList(black) + "\n";
    s += "used and duplicated: " + duplicates(picture, used) + "\n";
    return s;
}

}  // namespace zek::chr
