# SPDX-License-Identifier: Zlib
# The whole project cross-built for 32-bit ARM (or with arm64 for 64-bit ARM),
# every test run under qemu, the engine's fuzz target replayed among them
# (its header comes with clang's fuzzer runtime); then the engine's
# instruction counts there held against bench/budget.tsv (bench/count.sh,
# counted under qemu by bench/icount).
#   bash scripts/test.d/20-arm.sh [arm|arm64]
set -euo pipefail
target=${1:-arm}
case "$target" in
arm) triple=arm-linux-gnueabihf arch=armv7 ;;
arm64) triple=aarch64-linux-gnu arch=aarch64 ;;
*) echo "usage: 20-arm.sh [arm|arm64]" >&2; exit 1 ;;
esac
bash scripts/need "g++-$triple" qemu-user cmake make googletest gcc binutils python3
(. scripts/clang)
cmake -S . -B "build/$target" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/$triple.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEK_TESTS=ON
cmake --build "build/$target" -j"$(nproc)"
ctest --test-dir "build/$target" -N | grep EngineFuzzTarget >/dev/null || {
  echo "the engine's fuzz target is not among the tests"
  exit 1
}
bash scripts/ctest "build/$target" -j"$(nproc)"
bash bench/count.sh --check "$arch"
