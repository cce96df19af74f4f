# SPDX-License-Identifier: Zlib
# The two-thread parts under ThreadSanitizer: zek::host's stress test (a game
# thread posting while an audio thread renders) and zekplay's live path, where
# SDL's audio thread renders through the host while the main thread posts (the
# disk driver stands in for a sound card; the audition through a terminal).
# The first report fails the stage; reports go to build/tsan/report.*, since
# the tests capture the standard error stream.
set -euo pipefail
bash scripts/need cmake make libgtest-dev libgmock-dev libsdl2-dev python3
. scripts/clang
san="-fsanitize=thread -fno-omit-frame-pointer"
export CFLAGS="$san -O1 -g" CXXFLAGS="$san -O1 -g" LDFLAGS="$san"
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DZEK_BENCH=OFF
cmake --build build/tsan -j"$(nproc)" --target host_tests play_tests zekplay
rm -f build/tsan/report.*
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 log_path=$PWD/build/tsan/report"
trap 'cat build/tsan/report.* 2>/dev/null || true' EXIT
build/tsan/tests/host/host_tests --gtest_brief=1
build/tsan/tests/play/play_tests --gtest_brief=1 --gtest_filter='Live*'
python3 tests/play/keys_test.py build/tsan/examples/zekplay/zekplay
