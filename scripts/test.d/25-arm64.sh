# SPDX-License-Identifier: Zlib
# The whole project cross-built for 64-bit ARM, every test run under qemu-aarch64.
set -euo pipefail
bash scripts/need g++-aarch64-linux-gnu qemu-user cmake make googletest
cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/arm64 -j"$(nproc)"
ctest --test-dir build/arm64 --output-on-failure -j"$(nproc)"
