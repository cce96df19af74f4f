# SPDX-License-Identifier: Zlib
# Memcheck over what the sanitizers cannot see: reads of uninitialised memory.
# The converter programs run on every seed file of the fuzz corpora (valid
# files and near-misses) and must also close every descriptor they opened;
# the engine, converter, differential and score compiler suites run whole (the
# differential one drives the shipped vector code with many random host states).
set -euo pipefail
bash scripts/need valgrind g++ cmake make libgtest-dev libgmock-dev libbenchmark-dev libpng-dev
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEK_TESTS=ON -DZEK_REQUIRE_PNG=ON >/dev/null
cmake --build build/native -j"$(nproc)"
vg=(valgrind -q --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect
    --errors-for-leak-kinds=definite,indirect --track-fds=yes)
work=build/valgrind
rm -rf "$work"
mkdir -p "$work"
failed=0
runs=0

# A descriptor that the program opened itself and left open (inherited ones
# are the caller's).
leaked_fd() {
  awk '/Open file descriptor [0-9]+:/ {getline nxt; if (nxt !~ /inherited from parent/) found = 1}
       END {exit found ? 0 : 1}' "$1"
}

# memcheck NAME LOG COMMAND...: one converter run, counted. It must end as the
# same command ends without memcheck, with a status of its own (a crash, 128
# and up, never is one), memcheck must have found nothing (status 99), and no
# descriptor the run opened may be left open.
memcheck() {
  local name=$1 log=$2 rc=0 plain=0
  shift 2
  "$@" >/dev/null 2>&1 || plain=$?
  "${vg[@]}" "$@" >"$log" 2>&1 || rc=$?
  runs=$((runs + 1))
  if [ "$rc" -ne "$plain" ] || [ "$rc" -ge 99 ] || leaked_fd "$log"; then
    echo "memcheck: $name: status $rc under memcheck, $plain without"
    cat "$log"
    failed=$((failed + 1))
  fi
}

for tool in wav bmp; do
  for seed in fuzz/corpus/zek$tool/*; do
    # The fuzz seeds carry the harness's command-line byte first.
    tail -c +2 "$seed" >"$work/in"
    memcheck "zek$tool on $seed" "$work/$tool-$(basename "$seed").log" \
      "build/native/src/tools/$tool/zek$tool" "$work/in" "$work/out"
  done
done
# zekchr: --from-png on its PNG seeds, --info and a scaled sheet on its
# character-graphics seeds (libpng's reading and writing among them).
chr=build/native/src/tools/chr/zekchr
for seed in fuzz/corpus/zekchr_png/*; do
  tail -c +2 "$seed" >"$work/in"
  memcheck "zekchr --from-png on $seed" "$work/chr-$(basename "$seed").log" "$chr" --from-png "$work/in" "$work/out"
done
for seed in fuzz/corpus/zekchr/*; do
  tail -c +2 "$seed" >"$work/in"
  memcheck "zekchr --info on $seed" "$work/chr-info-$(basename "$seed").log" "$chr" --info "$work/in"
  memcheck "zekchr --sheet on $seed" "$work/chr-sheet-$(basename "$seed").log" \
    "$chr" --sheet --scale 2 "$work/in" "$work/out.png"
done

for suite in engine/engine_tests tools/zektools_tests diff/diff_shipped mml/mml_tests; do
  log="$work/$(basename "$suite").log"
  runs=$((runs + 1))
  if ! "${vg[@]}" "build/native/tests/$suite" --gtest_brief=1 >"$log" 2>&1; then
    echo "memcheck: $suite"
    cat "$log"
    failed=$((failed + 1))
  fi
done
echo "memcheck: $((runs - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
