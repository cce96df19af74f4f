// SPDX-License-Identifier: Zlib
// zek_sfx_render on every preset (seed 0), timed by the wall clock.
// items_per_second is output samples per second; "sound" is the time one
// second of the effect takes.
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

BENCHMARK_CAPTURE(render, coin, "coin")->UseRealTime();
BENCHMARK_CAPTURE(render, laser, "laser")->UseRealTime();
BENCHMARK_CAPTURE(render, explosion, "explosion")->UseRealTime();
BENCHMARK_CAPTURE(render, powerup, "powerup")->UseRealTime();
BENCHMARK_CAPTURE(render, hurt, "hurt")->UseRealTime();
BENCHMARK_CAPTURE(render, jump, "jump")->UseRealTime();
BENCHMARK_CAPTURE(render, blip, "blip")->UseRealTime();
BENCHMARK_CAPTURE(render, random, "random")->UseRealTime();

BENCHMARK_MAIN();
