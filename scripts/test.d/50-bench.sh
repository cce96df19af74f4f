# SPDX-License-Identifier: Zlib
# The benchmarks built and run briefly: they must run, their timings are not
# judged. The engine's instruction counts, which are deterministic, are held
# against bench/budget.tsv (bench/count.sh, counted under qemu by
# bench/icount), after the counter is shown to count what callgrind counts.
set -euo pipefail
bash scripts/need g++ cmake make libgtest-dev libgmock-dev libbenchmark-dev qemu-user gcc binutils valgrind python3
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEK_BENCH=ON
cmake --build build/native -j"$(nproc)" --target zek_bench zek_count zek_count_host zek_count_literal midi_bench \
  zeksfx_bench zeksfx_count
build/native/bench/zek_bench --benchmark_min_time=0.01
build/native/bench/midi_bench --benchmark_min_time=0.01
build/native/bench/zeksfx_bench --benchmark_min_time=0.01
for p in coin laser explosion powerup hurt jump blip random; do
  build/native/bench/zeksfx_count "$p" 0 >/dev/null
done
for w in idle fx8 fx256 tones mixed; do
  build/native/bench/zek_count "$w" 512 8
  build/native/bench/zek_count_host "$w" 512 8
  build/native/bench/zek_count_literal "$w" 512 8
done
bash bench/count.sh --callgrind x86-64
bash bench/count.sh --check x86-64
