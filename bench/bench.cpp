// SPDX-License-Identifier: Zlib
// zekbuf on the standard workloads, at a large and a small buffer size;
// items per second are output samples per second.
#include "bench_host.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void render(benchmark::State& state, zekwork::Kind kind)
{
    const auto size = static_cast<size_t>(state.range(0));
    zekwork::Memory mem;
    setupGlobals(kind, mem);
    std::vector<uint8_t> buf(size);
    for (auto _ : state) {
        zekbuf(buf.data(), size);
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
        zekwork::between(mem, _eff);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(size / 2));
}

}  // namespace

BENCHMARK_CAPTURE(render, idle, zekwork::Kind::kIdle)->Arg(4096)->Arg(512);
BENCHMARK_CAPTURE(render, fx8, zekwork::Kind::kFx8)->Arg(4096)->Arg(512);
BENCHMARK_CAPTURE(render, fx256, zekwork::Kind::kFx256)->Arg(4096)->Arg(512);
BENCHMARK_CAPTURE(render, tones, zekwork::Kind::kTones)->Arg(4096)->Arg(512);
BENCHMARK_CAPTURE(render, mixed, zekwork::Kind::kMixed)->Arg(4096)->Arg(512);

BENCHMARK_MAIN();
