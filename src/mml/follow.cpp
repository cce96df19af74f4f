// SPDX-License-Identifier: Zlib
// Following along: the source line a track plays while the engine walks the
// score, from each record's origin.
#include "mml.h"

namespace zek::mml {

int playingLine(const Score& score, int32_t nidx, int track)
{
    const int32_t n = int32_t(score.notes.size());
    if (nidx < 0 || nidx > n) return 0;
    auto lastLine = [&](int32_t from, int32_t to) {  // in records to .. from - 1
        for (int32_t i = from - 1; i >= to; --i) {
            const Origin& o = score.origins[size_t(i)];
            if (o.track == track && o.line > 0) return o.line;
        }
        return 0;
    };
    const bool loops = n >= 2 && score.notes[size_t(n - 2)].type == NOTE_JUMP;
    const int32_t mark = loops ? int32_t(score.notes[size_t(n - 2)].val) : 0;
    if (!loops || nidx <= mark) return lastLine(nidx, 0);
    // Inside the loop: this pass so far, else the end of the pass before.
    if (const int line = lastLine(nidx, mark + 1)) return line;
    if (const int line = lastLine(n - 2, nidx)) return line;
    return lastLine(mark, 0);
}

}  // namespace zek::mml
