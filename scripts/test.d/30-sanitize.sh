# SPDX-License-Identifier: Zlib
# The whole test suite under AddressSanitizer (with LeakSanitizer) and
# UndefinedBehaviorSanitizer; the first report of either fails its test.
# Compilers and flags go to CMake as cache options, so that an existing build
# folder follows a change of either; they go through the environment too, for
# the builds a test configures afresh itself (the games of tests/package). The
# test build.sanitizers fails if the build is not instrumented after all.
set -euo pipefail
bash scripts/need cmake make libgtest-dev libgmock-dev python3-pil libsdl2-dev python3 sox ffmpeg
bash scripts/need libpng-dev imagemagick  # zekchr's PNG modes, and pictures for its tests
bash scripts/need g++-aarch64-linux-gnu pkg-config  # the Android example cross built; the game built by make
. scripts/clang
san="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
export CFLAGS="$san -O1" CXXFLAGS="$san -O1" LDFLAGS="$san"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DZEK_TESTS=ON -DZEK_BENCH=OFF -DZEK_REQUIRE_PNG=ON \
  -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" \
  -DCMAKE_C_FLAGS="$CFLAGS" -DCMAKE_CXX_FLAGS="$CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" \
  -DZEK_EXPECT_SANITIZERS="address;undefined"
cmake --build build/asan -j"$(nproc)"
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1:strict_init_order=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
bash scripts/ctest build/asan -j"$(nproc)"
