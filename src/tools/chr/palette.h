// SPDX-License-Identifier: Zlib
// A picture held against a game's master palette, the one its sprites
// share: checked entry by entry, or mapped onto it colour by colour. No I/O.
#ifndef ZEK_CHR_PALETTE_H
#define ZEK_CHR_PALETTE_H

#include "chr.h"

namespace zek::chr {

// A master palette: a picture's, with how many entries its file holds (a
// PNG's palette may be shorter than 256) and its transparent entry (-1: none).
struct Master {
    Picture picture;
    int entries = 256;
    int transparent = -1;
};

// Why the entries the pixels use do not all have the master's colour at
// their index, naming them and their colours here and there; "" when they
// all do. `name` is the master's, as the message shows it. Any thread.
std::string differences(const Picture& picture, const Master& master, const std::string& name);

// Puts every pixel on the master's first entry of its colour (the picture's
// transparent entry on the master's, when both have one) and gives the
// picture the master's palette; `transparent` follows. Returns why not,
// naming the colours the master lacks, and then changes nothing; "" when
// done. Any thread.
std::string remap(Picture& picture, int& transparent, const Master& master, const std::string& name);

}  // namespace zek::chr

#endif
