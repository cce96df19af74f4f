// SPDX-License-Identifier: Zlib
// Renders one preset once, for an instruction counter, and prints the
// number of samples made:
//   zeksfx_count PRESET SEED
// Run under callgrind with --toggle-collect=zek_sfx_render (see
// sfx_callgrind.sh), the count covers the synthesis and nothing of the setup.
#include "zeksfx.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    ZekSfxRecipe recipe;
    if (argc != 3 || !zek_sfx_preset(argv[1], uint32_t(std::strtoul(argv[2], nullptr, 10)), &recipe)) {
        std::fprintf(stderr, "usage: zeksfx_count PRESET SEED (presets: %s)\n", zek_sfx_preset_names());
        return 2;
    }
    std::vector<int16_t> out(zek_sfx_length(&recipe));
    std::vector<int32_t> work(out.size());
    std::printf("%u\n", zek_sfx_render(&recipe, out.data(), work.data()));
    return 0;
}
