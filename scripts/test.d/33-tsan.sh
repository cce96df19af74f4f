# SPDX-License-Identifier: Zlib
# The two-thread parts under ThreadSanitizer: zek::host's stress test (a game
# thread posting while an audio thread renders) and its beat test (the game
# asking for the next bar meanwhile), all of host_tests; and zekplay's live path, where
# SDL's audio thread renders through the host while the main thread posts (the
# disk driver stands in for a sound card; the audition through a terminal).
# The first report fails the stage; reports go to build/tsan/report.*, since
# the tests capture the standard error stream. Compilers and flags go to CMake
# as cache options, so that an existing build folder follows a change of
# either; sanitizers_test fails if the build is not instrumented after all.
set -euo pipefail
bash scripts/need cmake make libgtest-dev libgmock-dev libsdl2-dev python3
. scripts/clang
san="-fsanitize=thread -fno-omit-frame-pointer"
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DZEK_TESTS=ON -DZEK_BENCH=OFF \
  -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" \
  -DCMAKE_C_FLAGS="$san -O1 -g" -DCMAKE_CXX_FLAGS="$san -O1 -g" -DCMAKE_EXE_LINKER_FLAGS="$san" \
  -DZEK_EXPECT_SANITIZERS=thread
cmake --build build/tsan -j"$(nproc)" --target sanitizers_test host_tests play_tests zekplay
build/tsan/tests/build/sanitizers_test thread
rm -f build/tsan/report.*
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 log_path=$PWD/build/tsan/report"
trap 'cat build/tsan/report.* 2>/dev/null || true' EXIT
build/tsan/tests/host/host_tests --gtest_brief=1
# A filter that matches nothing passes: the live tests must be there.
live=$(build/tsan/tests/play/play_tests --gtest_list_tests --gtest_filter='Live*' | grep -c '^  ' || true)
[ "$live" -gt 0 ] || { echo "tsan: play_tests has no live tests (was it built with SDL2?)"; exit 1; }
build/tsan/tests/play/play_tests --gtest_brief=1 --gtest_filter='Live*'
python3 tests/play/keys_test.py build/tsan/src/play/zekplay
