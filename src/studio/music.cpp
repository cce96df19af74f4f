// SPDX-License-Identifier: Zlib
// The score's MIDI converters in one program for the page: zekmidi (a MIDI
// file dropped on the editor becomes its text) and zekmml (its --midi writes
// the .mid download), as they run on a desktop.
//
//   zekmusic zekmidi in.mid out.mml
//   zekmusic zekmml --midi in.mml out.mid
#include "programs.h"
#include "zekmidi.h"
#include "zekmml.h"

int main(int argc, char** argv)
{
    static const Tool tools[] = {{"zekmidi", zekmidi}, {"zekmml", zekmml}};
    return runTool(argc, argv, tools);
}
