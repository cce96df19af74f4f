// SPDX-License-Identifier: Zlib
// zek_sfx_render on every preset (seed 0). items_per_second is output samples
// per second; sound_s/s inverted: the time one second of the effect takes.
#include "zeksfx.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void render(benchmark::State& state, const char* preset)
{
    ZekSfxRecipe recipe;
    zek_sfx_preset(preset, 0, &recipe);
    std::vector<int16_t> out(zek_sfx_length(&recipe));
    std::vector<int32_t> work(out.size());
    int64_t samples = 0;
    for (auto _ : state) {
        samples += zek_sfx_render(&recipe, out.data(), work.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(samples);
    state.counters["sound"] =
        benchmark::Counter(double(samples) / ZEK_RATE, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK_CAPTURE(render, coin, "coin");
BENCHMARK_CAPTURE(render, laser, "laser");
BENCHMARK_CAPTURE(render, explosion, "explosion");
BENCHMARK_CAPTURE(render, powerup, "powerup");
BENCHMARK_CAPTURE(render, hurt, "hurt");
BENCHMARK_CAPTURE(render, jump, "jump");
BENCHMARK_CAPTURE(render, blip, "blip");
BENCHMARK_CAPTURE(render, random, "random");

BENCHMARK_MAIN();
