// SPDX-License-Identifier: Zlib
// The drum kit both ways: General MIDI drum keys (channel 10) as the score's
// #drum letters, each a sound on the noise tone set or a falling triangle,
// and each letter back as one General MIDI key, so that a round trip keeps
// every hit on its letter.
#include "midi_plan.h"

#include <algorithm>

namespace zek::midi::plan {

namespace {

struct Piece {
    char letter;
    int key;            // the General MIDI key written for it
    bool noise;         // on the noise set, else on the triangle
    const char* sound;  // the rest of its #drum line after @n
    const char* what;   // for the comment
    int rank;           // where hits meet on one step, the lowest wins
};

// In the order the kit lists them.
constexpr Piece kKit[] = {
    {'k', 36, false, "o2 c16 P700", "bass drums (35, 36)", 0},
    {'s', 38, true, "o6 c8 E0,60", "snares (38, 40)", 1},
    {'x', 37, true, "o7 c32", "side stick (37)", 1},
    {'z', 39, true, "o7 e16 E0,40", "hand clap (39)", 1},
    {'n', 43, false, "o3 a8 P300", "low toms (41, 43)", 2},
    {'m', 47, false, "o4 d8 P300", "middle toms (45, 47)", 2},
    {'j', 50, false, "o4 a8 P300", "high toms (48, 50)", 2},
    {'h', 42, true, "o8 c32", "closed hi-hat (42)", 3},
    {'p', 44, true, "o8 c32", "pedal hi-hat (44)", 3},
    {'i', 46, true, "o8 c8 E0,120", "open hi-hat (46)", 3},
    {'y', 49, true, "o7 g2 E0,400", "crash, china, splash (49, 52, 55, 57)", 3},
    {'w', 51, true, "o7 a4 E0,200", "ride (51, 53, 59)", 3},
    {'u', 56, true, "o7 a16", "the other percussion (cowbell 56 and the rest)", 4},
};
constexpr int kPieces = int(std::size(kKit));

int pieceOf(char letter)
{
    for (int i = 0; i < kPieces; ++i)
        if (kKit[i].letter == letter) return i;
    return -1;
}

}  // namespace

int drumPiece(int midiKey)
{
    switch (midiKey) {
    case 35:
    case 36: return pieceOf('k');
    case 38:
    case 40: return pieceOf('s');
    case 37: return pieceOf('x');
    case 39: return pieceOf('z');
    case 41:
    case 43: return pieceOf('n');
    case 45:
    case 47: return pieceOf('m');
    case 48:
    case 50: return pieceOf('j');
    case 42: return pieceOf('h');
    case 44: return pieceOf('p');
    case 46: return pieceOf('i');
    case 49:
    case 52:
    case 55:
    case 57: return pieceOf('y');
    case 51:
    case 53:
    case 59: return pieceOf('w');
    default: return pieceOf('u');
    }
}

int drumRank(int piece) { return kKit[piece].rank; }
char drumLetter(int piece) { return kKit[piece].letter; }

int drumKey(char letter)
{
    const int p = pieceOf(letter);
    return p < 0 ? 0 : kKit[p].key;
}

std::string drumLines(const std::vector<int>& volumes, int noiseTone)
{
    std::string out;
    for (int i = 0; i < kPieces; ++i) {
        if (volumes[size_t(i)] <= 0) continue;
        std::string line = "#drum " + std::string(1, kKit[i].letter) + " @" +
                           std::to_string(kKit[i].noise ? noiseTone : 2) + " " + kKit[i].sound + " v" +
                           std::to_string(volumes[size_t(i)]);
        line.resize(std::max<size_t>(line.size(), 34), ' ');
        out += line + " ; " + kKit[i].what + "\n";
    }
    return out;
}

int drumPieces() { return kPieces; }

}  // namespace zek::midi::plan
