# SPDX-License-Identifier: Zlib
# The whole project built with the machine's compiler, warnings as errors,
# every test run by CTest; first, every C and C++ file formatted as
# .clang-format says (scripts/format --check).
set -euo pipefail
bash scripts/need g++ cmake make libgtest-dev libgmock-dev libbenchmark-dev python3-pil python3-mido sox ffmpeg libsdl2-dev \
  python3 clang-format
bash scripts/need libpng-dev imagemagick  # zekchr's PNG modes, and pictures for its tests
bash scripts/need g++-aarch64-linux-gnu pkg-config  # the Android example cross built; the game built by make
bash scripts/format --check
echo "clang-format: every C and C++ file as .clang-format says"
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEK_TESTS=ON -DZEK_WERROR=ON -DZEK_REQUIRE_PNG=ON
cmake --build build/native -j"$(nproc)"
bash scripts/ctest build/native -j"$(nproc)"
