// SPDX-License-Identifier: Zlib
// The conversion's fixed choices, which the documentation lists: the velocity
// curve, the tone set for a program and the program for a tone set, and the
// --map list.
#include "midi.h"

#include <cctype>

namespace zek::midi {

int volumeOf(int velocity)
{
    // 16 v^2 / 127^2, halves up, at least 1.
    const int v = (32 * velocity * velocity + 127 * 127) / (2 * 127 * 127);
    return velocity <= 0 ? 0 : v < 1 ? 1 : v;
}

int velocityOf(int volume)
{
    if (volume <= 0) return 0;
    if (volume >= 16) return 127;
    // The middle of the velocities that give this volume.
    int lo = 0, hi = 0;
    for (int vel = 1; vel <= 127; ++vel)
        if (volumeOf(vel) == volume) {
            if (!lo) lo = vel;
            hi = vel;
        }
    return (lo + hi + 1) / 2;
}

int toneOf(int program)
{
    if (program == 81) return 3;  // Lead 2 (sawtooth)
    const int family = program / 8;
    switch (family) {
    case 4: return 2;  // basses: the triangle
    case 5:
    case 6:
    case 7:             // strings, ensembles, brass
    case 12: return 3;  // synth effects: the sawtooth
    case 1:
    case 9:
    case 11:            // chromatic percussion, pipes, synth pads
        return 4;       // the soft near-sine
    case 14: return 2;  // percussive
    default: return 1;  // pianos, organs, guitars, reeds, leads, the rest: the square
    }
}

int programOf(int tone)
{
    // Lead 1 (square), Electric Bass (finger), Synth Strings 1, Pad 2 (warm):
    // what a musician would pick for each, and each comes back as its tone set.
    static const int kPrograms[4] = {80, 33, 50, 89};
    return kPrograms[(tone < 1 ? 1 : tone > 4 ? 4 : tone) - 1];
}

namespace {

// One source of a --map item: a number, tN or cN.
bool source(std::string_view item, std::string_view number, MapEntry& e, std::string& why)
{
    e.source = 0;
    e.number = 0;
    if (!number.empty() && (number[0] == 't' || number[0] == 'c')) {
        e.source = number[0];
        number.remove_prefix(1);
    }
    if (number.empty() || number.size() > 5) {
        why = "'" + std::string(item) + "' has no number after the '='";
        return false;
    }
    for (char c : number) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            why = "'" + std::string(item) + "': '" + std::string(number) + "' is not a number";
            return false;
        }
        e.number = e.number * 10 + (c - '0');
    }
    const int most = e.source == 'c' ? 16 : 65535;
    if (e.number < 1 || e.number > most) {
        why = "'" + std::string(item) + "': " + (e.source == 'c' ? "channels are 1 to 16" : "tracks count from 1");
        return false;
    }
    return true;
}

}  // namespace

bool parseMap(std::string_view text, std::vector<MapEntry>& map, std::string& why)
{
    map.clear();
    bool taken[6] = {};
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view item = text.substr(at, end - at);
        at = end + 1;
        MapEntry e{0, 0, 0};
        if (item.size() < 3 || item[0] < 'A' || item[0] > 'F' || item[1] != '=') {
            why = "'" + std::string(item) + "' is not LETTER=SOURCE (A to F, then a track number, tN or cN)";
            return false;
        }
        e.letter = item[0] - 'A';
        if (taken[e.letter]) {
            why = std::string(1, item[0]) + " is mapped twice";
            return false;
        }
        taken[e.letter] = true;
        std::string_view sources = item.substr(2);
        while (true) {
            const size_t plus = sources.find('+');
            if (!source(item, sources.substr(0, plus), e, why)) return false;
            map.push_back(e);
            if (plus == std::string_view::npos) break;
            sources.remove_prefix(plus + 1);
        }
    }
    return true;
}

}  // namespace zek::midi
