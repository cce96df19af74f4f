# SPDX-License-Identifier: Zlib
# The native stage's build and tests with clang instead of GCC: warnings as
# errors, every test by CTest. ccache, where it is installed, keeps a rebuild
# short.
set -euo pipefail
bash scripts/need cmake make libgtest-dev libgmock-dev libbenchmark-dev python3-pil python3-mido sox ffmpeg \
  libsdl2-dev python3 libpng-dev imagemagick
bash scripts/need g++-aarch64-linux-gnu pkg-config  # the Android example cross built; the game built by make
. scripts/clang
launch=()
if command -v ccache >/dev/null; then
  launch=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build/clang -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" "${launch[@]}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEK_TESTS=ON -DZEK_WERROR=ON -DZEK_REQUIRE_PNG=ON
cmake --build build/clang -j"$(nproc)"
bash scripts/ctest build/clang -j"$(nproc)"
