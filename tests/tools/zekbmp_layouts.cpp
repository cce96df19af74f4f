// SPDX-License-Identifier: Zlib
// Writes the generated layout table (bmp_layouts.h) as NAME.bmp files into the
// folder argv[1], for zekbmp_pillow.py to hold against Pillow's reading.
#include "bmp_layouts.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zekbmp_layouts folder\n");
        return 1;
    }
    for (const zektest::LayoutFile& f : zektest::consistentLayouts()) {
        const std::string path = std::string(argv[1]) + "/" + f.name + ".bmp";
        if (!zektest::writeBytes(path, f.bmp.data(), f.bmp.size())) {
            std::fprintf(stderr, "zekbmp_layouts: could not write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
