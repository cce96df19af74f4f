# SPDX-License-Identifier: Zlib
# Each libFuzzer target for a bounded time (ZEK_FUZZ_SECONDS, default 60) from
# its seed corpus, in a scratch copy; any crash, leak, sanitizer report, failed
# check or timeout fails the stage and leaves the input in build/fuzz/run/.
set -euo pipefail
bash scripts/need cmake make libpng-dev
. scripts/clang
cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" \
  -DZEK_FUZZ=ON -DZEK_TESTS=OFF -DZEK_BENCH=OFF
targets=(zekwav zekbmp engine engine_plain zekmml zekchr zekchr_png zekmidi zeksfx)
cmake --build build/fuzz -j"$(nproc)" --target "${targets[@]/#/fuzz_}"
seconds=${ZEK_FUZZ_SECONDS:-60}
status=0
for t in "${targets[@]}"; do
  run="$PWD/build/fuzz/run/$t"
  rm -rf "$run"
  mkdir -p "$run/corpus" "$run/tmp"
  cp fuzz/corpus/"${t%_plain}"/* "$run/corpus/"
  dict=()  # a target's words, if it has them
  [ -f "fuzz/$t.dict" ] && dict=(-dict="$PWD/fuzz/$t.dict")
  if TMPDIR="$run/tmp" "build/fuzz/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 "${dict[@]}" \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$run/" "$run/corpus" >"$run/log" 2>&1; then
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$run/log")
    echo "fuzz_$t: ok, $execs runs in ${seconds}s, $(grep -E '^#[0-9]+' "$run/log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+')"
  else
    echo "fuzz_$t: FAILED"
    tail -n 60 "$run/log"
    ls "$run"/crash-* "$run"/leak-* "$run"/timeout-* "$run"/oom-* 2>/dev/null || true
    status=1
  fi
done
exit "$status"
