# SPDX-License-Identifier: Zlib
# The whole project built with the machine's compiler, every test run by CTest.
set -euo pipefail
bash scripts/need g++ cmake make libgtest-dev libgmock-dev libbenchmark-dev python3-pil sox ffmpeg libsdl2-dev python3
bash scripts/need libpng-dev imagemagick  # zekchr's PNG modes, and pictures for its tests
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEK_REQUIRE_PNG=ON
cmake --build build/native -j"$(nproc)"
ctest --test-dir build/native --output-on-failure -j"$(nproc)"
