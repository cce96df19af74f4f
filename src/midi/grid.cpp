// SPDX-License-Identifier: Zlib
// The grid a file's times go to, when the command line names none: the
// coarsest of a fixed set that every time of the file falls on exactly (as in
// a file a notation program or zekmml --midi wrote), else the coarsest that
// every note begins near (as in a file played in by hand).
#include "midi_plan.h"

#include <algorithm>

namespace zek::midi::plan {

namespace {

// Whole note / N, coarse to fine: the plain divisions and each in threes.
constexpr int kGrids[] = {4, 8, 12, 16, 24, 32, 48, 64, 96, 192};
constexpr int kNear = 128;  // "near": within a whole note / kNear

bool exact(uint64_t tick, uint32_t ppq, int grid) { return tick * uint64_t(grid) % (4 * uint64_t(ppq)) == 0; }

// How far a tick is from the grid's nearest step, in whole notes * 4 ppq * grid.
uint64_t offBy(uint64_t tick, uint32_t ppq, int grid)
{
    const uint64_t at = tick * uint64_t(grid), whole = 4 * uint64_t(ppq), r = at % whole;
    return std::min(r, whole - r);
}

}  // namespace

std::vector<int> gridSet() { return std::vector<int>(std::begin(kGrids), std::end(kGrids)); }

int chooseGrid(const Song& song, std::string& why)
{
    const std::vector<int> set = gridSet();
    for (int g : set) {
        bool on = true;
        for (const Note& n : song.notes)  // a drum hit's length is left out
            on = on && exact(n.start, song.ppq, g) && (n.channel == 9 || exact(n.end, song.ppq, g));
        for (const Tempo& t : song.tempos) on = on && exact(t.tick, song.ppq, g);
        for (const Meter& m : song.meters) on = on && exact(m.tick, song.ppq, g);
        if (on) {
            why = "the coarsest of 4, 8, 12, 16, 24, 32, 48, 64, 96, 192 that every time falls on";
            return g;
        }
    }
    for (int g : set) {
        if (g > 64) break;  // finer than that, the times were written exactly or not at all
        // Within a whole note / kNear: offBy / (4 ppq g) <= 1 / kNear.
        bool near = true;
        for (const Note& n : song.notes)
            near = near && offBy(n.start, song.ppq, g) * kNear <= 4 * uint64_t(song.ppq) * uint64_t(g);
        if (near) {
            why = "the coarsest of 4, 8, 12, 16, 24, 32, 48, 64 that every note begins within a whole note / 128 of";
            return g;
        }
    }
    why = "the finest of the set";
    return set.back();
}

}  // namespace zek::midi::plan
