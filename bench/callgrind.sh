#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Instructions per output sample on every workload (4096-byte buffers unless
# BYTES is given), counted by callgrind: "bare" over the calls of zekbuf and
# the hooks it makes (the cheapest hooks a game can have), "host" over the
# calls of zek_host_render, which applies the pending requests, calls zekbuf
# with zek::host's hooks and publishes the state. Builds build/bench
# (RelWithDebInfo, -O2).
#   bash bench/callgrind.sh [BYTES]
set -euo pipefail
cd "$(dirname "$0")/.."
bytes=${1:-4096}
calls=64
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEK_TESTS=OFF >/dev/null
cmake --build build/bench -j2 --target zek_count zek_count_host >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# count PROGRAM FUNCTION WORKLOAD: instructions inside FUNCTION
count() {
  valgrind --tool=callgrind --toggle-collect="$2" --callgrind-out-file="$out/$3.$1" \
    "build/bench/bench/$1" "$3" "$bytes" "$calls" >/dev/null 2>"$out/$3.$1.log"
  sed -n 's/^summary: *//p' "$out/$3.$1" | awk '{print $1}'
}
printf '%-8s %14s %12s %14s %12s\n' workload bare per-sample host per-sample
for w in idle fx8 fx256 tones mixed; do
  bare=$(count zek_count zekbuf "$w")
  host=$(count zek_count_host zek_host_render "$w")
  awk -v w="$w" -v b="$bare" -v h="$host" -v n=$((calls * (bytes / 2))) \
    'BEGIN { printf "%-8s %14d %12.2f %14d %12.2f\n", w, b, b / n, h, h / n }'
done
