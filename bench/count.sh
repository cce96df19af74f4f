#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Instructions per output sample inside zekbuf on every workload, for one
# architecture: zek_count built -O2 -static with the machine's GCC (or its
# cross compiler) and run under qemu-user by the project's counter
# (bench/icount), 64 buffers of 4096 bytes, and of the small buffers phones
# ask for (a row WORKLOAD/BYTES); and the instructions of one zek_tones_fill
# (row tones_fill, in millions). Counts are deterministic, so they are held
# against a budget.
#   bash bench/count.sh ARCH              print the counts
#   bash bench/count.sh --check ARCH      fail if a count is more than 2 % above bench/budget.tsv
#   bash bench/count.sh --update ARCH     write the counts into bench/budget.tsv
#   bash bench/count.sh --literal ARCH    the literal reference renderer's counts instead
#   bash bench/count.sh --callgrind x86-64  fail unless callgrind counts the same on the same program
# ARCH: x86-64, armv7 (armeabi-v7a: ARMv7-A with NEON) or aarch64.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=print
case "${1:-}" in
--check | --update | --literal | --callgrind) mode=${1#--}; shift ;;
esac
[ $# -eq 1 ] || { echo "usage: bench/count.sh [--check|--update|--literal|--callgrind] x86-64|armv7|aarch64" >&2; exit 1; }
arch=$1
case "$arch" in
x86-64) cxx=(g++) ;;
armv7) cxx=(arm-linux-gnueabihf-g++ -march=armv7-a -mfpu=neon -mfloat-abi=hard) ;;
aarch64) cxx=(aarch64-linux-gnu-g++) ;;
*) echo "bench/count.sh: unknown architecture $arch" >&2; exit 1 ;;
esac
if [ "$mode" = callgrind ] && [ "$arch" != x86-64 ]; then
  echo "bench/count.sh: callgrind runs the machine's own code: --callgrind x86-64" >&2
  exit 1
fi
if [ "$mode" = callgrind ] && ! command -v valgrind >/dev/null; then
  echo "bench/count.sh: --callgrind needs valgrind" >&2
  exit 1
fi
calls=64
out=build/count/$arch
mkdir -p "$out"
build() { # build PROGRAM SOURCE... : the count program, -O2 -static
  "${cxx[@]}" -std=c++17 -O2 -static -Isrc/ndk/jni -Itests/support -o "$out/$1" "${@:2}"
}
engine=(bench/count.cpp src/ndk/jni/zek.cpp)
if [ "$mode" = literal ]; then
  build zek_count_literal -DZEK_COUNT_LITERAL "${engine[@]}" tests/support/ref.cpp tests/support/recording_host.cpp
  program=zek_count_literal
  function=literal_zekbuf
else
  build zek_count "${engine[@]}" tests/support/bench_host.cpp
  program=zek_count
  function=zekbuf
fi
budget=bench/budget.tsv
counted=$out/counts.tsv
: >"$counted"
status=0
judge() { # judge ROW COUNT UNIT: printed, or held against the budget
  printf '%s\t%s\t%s\n' "$arch" "$1" "$2" >>"$counted"
  want=$(awk -F '\t' -v a="$arch" -v w="$1" '$1 == a && $2 == w { print $3 }' "$budget")
  if [ "$mode" != check ]; then
    printf '%-8s %-10s %8s\n' "$arch" "$1" "$2"
  elif [ -z "$want" ]; then
    echo "$arch $1: $2 $3, no budget in $budget: FAILED"
    status=1
  elif awk -v c="$2" -v b="$want" 'BEGIN { exit !(c > b * 1.02) }'; then
    echo "$arch $1: $2 $3, more than 2 % above its budget of $want: FAILED"
    status=1
  elif awk -v c="$2" -v b="$want" 'BEGIN { exit !(c < b * 0.98) }'; then
    echo "$arch $1: $2 $3, budget $want: faster, so lower the budget (bench/count.sh --update $arch)"
  else
    echo "$arch $1: $2 $3, budget $want"
  fi
}
count() { # count ROW PROGRAM FUNCTION [ARGS...]: the instructions inside FUNCTION, in $insns
  local line
  line=$(bench/icount/icount "$out/$2" "$3" "${@:4}" | tail -n 1)
  insns=$(sed -n 's/.*inside=\([0-9]*\).*/\1/p' <<<"$line")
  [ -n "$insns" ] || { echo "bench/count.sh: no count for $1: $line" >&2; exit 1; }
}
grind() { # grind ROW PROGRAM FUNCTION [ARGS...]: callgrind's count against $insns
  # Placed and run as bench/icount runs it: the same stack, the same count.
  local place grinds file=$out/callgrind.${1//\//-}
  place=$(mktemp -d /tmp/icount.XXXXXXXX)
  cp "$out/$2" "$place/program"
  env -i "$(command -v valgrind)" --tool=callgrind --toggle-collect="$3" \
    --callgrind-out-file="$file" "$place/program" "${@:4}" >/dev/null 2>"$file.log"
  rm -rf "$place"
  grinds=$(sed -n 's/^summary: *//p' "$file")
  if [ "$grinds" = "$insns" ]; then
    echo "$arch $1: $insns instructions, callgrind the same"
  else
    echo "$arch $1: $insns instructions, callgrind ${grinds:-none}: FAILED"
    status=1
  fi
}
for row in idle fx8 fx256 tones mixed idle/192 fx256/192 tones/192 mixed/192 idle/64 mixed/64; do
  w=${row%/*} bytes=4096
  [ "$w" = "$row" ] || bytes=${row#*/}
  count "$row" "$program" "$function" "$w" "$bytes" "$calls"
  if [ "$mode" = callgrind ]; then
    grind "$row" "$program" "$function" "$w" "$bytes" "$calls"
  else
    judge "$row" "$(awk -v i="$insns" -v n=$((calls * bytes / 2)) 'BEGIN { printf "%.2f", i / n }')" "per sample"
  fi
done
# The tone tables a game makes before its first sound: millions of
# instructions of one zek_tones_fill.
if [ "$mode" != literal ]; then
  build tones_count -Isrc/host bench/tones_count.cpp src/host/zektones.cpp tests/support/bench_host.cpp
  count tones_fill tones_count zek_tones_fill
  if [ "$mode" = callgrind ]; then
    grind tones_fill tones_count zek_tones_fill
  else
    judge tones_fill "$(awk -v i="$insns" 'BEGIN { printf "%.1f", i / 1e6 }')" "million"
  fi
fi
if [ "$mode" = update ]; then
  # The comments, then the architectures in their order, this one's lines new.
  {
    grep '^#' "$budget"
    for a in x86-64 armv7 aarch64; do
      if [ "$a" = "$arch" ]; then cat "$counted"; else awk -F '\t' -v a="$a" '$1 == a' "$budget"; fi
    done
  } >"$budget.new"
  mv "$budget.new" "$budget"
fi
exit "$status"
