#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Instructions per output sample of zek_sfx_render on every preset, for the
# seeds 0 to SEEDS - 1 (8 unless given), counted by callgrind: the mean and
# the highest over the seeds (the seeds switch filters and the phaser on and
# off). Builds build/bench (RelWithDebInfo, -O2).
#   bash bench/sfx_callgrind.sh [SEEDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seeds=${1:-8}
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEK_TESTS=OFF >/dev/null
cmake --build build/bench -j2 --target zeksfx_count >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
printf '%-10s %12s %12s %14s\n' preset samples mean highest
for preset in coin laser explosion powerup hurt jump blip random; do
  for ((seed = 0; seed < seeds; seed++)); do
    samples=$(valgrind --tool=callgrind --toggle-collect=zek_sfx_render --callgrind-out-file="$out/cg" \
      build/bench/bench/zeksfx_count "$preset" "$seed" 2>"$out/log")
    echo "$samples $(sed -n 's/^summary: *//p' "$out/cg" | awk '{print $1}')"
  done | awk -v p="$preset" '{ s += $1; i += $2; r = $2 / $1; if (r > m) m = r }
    END { printf "%-10s %12d %12.2f %14.2f\n", p, s, i / s, m }'
done
