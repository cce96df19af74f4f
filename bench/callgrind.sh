#!/usr/bin/env bash
# Instructions per output sample of zekbuf on every workload (4096-byte
# buffers unless BYTES is given), counted by callgrind over the calls of
# zekbuf and the hooks it makes. Builds build/bench (RelWithDebInfo, -O2).
#   bash bench/callgrind.sh [BYTES]
set -euo pipefail
cd "$(dirname "$0")/.."
bytes=${1:-4096}
calls=64
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEK_TESTS=OFF >/dev/null
cmake --build build/bench -j2 --target zek_count >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
printf '%-8s %14s %12s\n' workload instructions per-sample
for w in idle fx8 fx256 tones mixed; do
  valgrind --tool=callgrind --toggle-collect=zekbuf --callgrind-out-file="$out/$w" \
    build/bench/bench/zek_count "$w" "$bytes" "$calls" >/dev/null 2>"$out/$w.log"
  ir=$(sed -n 's/^summary: *//p' "$out/$w" | awk '{print $1}')
  awk -v w="$w" -v ir="$ir" -v n=$((calls * (bytes / 2))) \
    'BEGIN { printf "%-8s %14d %12.2f\n", w, ir, ir / n }'
done
