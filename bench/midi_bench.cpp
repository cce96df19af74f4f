// SPDX-License-Identifier: Zlib
// zekmidi's conversion of a large file: 16 tracks, 10,000 notes (melodies,
// chords, a bass and drums, played loosely), read, shared out, written as MML.
#include "midi.h"
#include "smf.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

// A 16-track file of `notes` notes at 480 ticks a quarter note.
std::string largeFile(size_t notes)
{
    zek::midi::Song s;
    s.ppq = 480;
    // Notes sit on tracks 1 to 16, so the list needs 17 entries; track 0 gets no notes.
    s.names.resize(17);
    s.tempos = {{0, 500000, 0}, {480 * 64, 461538, 0}};
    s.meters = {{0, 4, 2, 0}};
    // The fixed seed yields the same notes on every run, which keeps timings and both byte
    // counters comparable.
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        // The high bits are used because the low bits of a generator with a power-of-two modulus
        // repeat after short periods.
        return (seed >> 16) % n;
    };
    const size_t perTrack = notes / 16;
    for (uint16_t t = 1; t <= 16; ++t) {
        s.programs.push_back({0, t, uint8_t(t - 1), uint8_t(8 * t)});
        const bool chords = t % 4 == 0, drums = t == 10;
        uint64_t now = 0;
        // The inner loop advances i once per note, not per chord. With 10000 notes a track gets
        // 625, so a chord track ends in a single note after 208 full chords.
        for (size_t i = 0; i < perTrack;) {
            const uint64_t length = 120u * (1 + next(4));
            const int keys = chords ? 3 : 1;
            const int root = drums ? 35 + int(next(12)) : 36 + 4 * (t % 8) + int(next(12));
            for (int k = 0; k < keys && i < perTrack; ++k, ++i) {
                // Jitter of 0 to 8 shifts both ends alike, so a note stops at least 2 ticks before
                // the next step begins.
                const uint64_t jitter = next(9);
                s.notes.push_back({now + jitter, now + length - 10 + jitter, t, uint8_t(t - 1), uint8_t(root + 4 * k),
                                   uint8_t(60 + next(60)), 0});
            }
            now += length;
        }
    }
    // Tracks were generated one after another; this merges them by start time, with equal starts
    // left in track order.
    std::stable_sort(s.notes.begin(), s.notes.end(),
                     [](const zek::midi::Note& a, const zek::midi::Note& b) { return a.start < b.start; });
    return zek::midi::write(s);
}

void convert(benchmark::State& state)
{
    const std::string file = largeFile(size_t(state.range(0)));
    zek::midi::Options o;
    o.drums = true;
    size_t text = 0;
    for (auto _ : state) {
        const zek::midi::Conversion c = zek::midi::convert(file, o);
        text = c.text.size();
        benchmark::DoNotOptimize(c.text.data());
    }
    state.counters["file_bytes"] = double(file.size());
    state.counters["text_bytes"] = double(text);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(convert)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
