# SPDX-License-Identifier: Zlib
# The whole project cross-built for 32-bit ARM, every test run under qemu-arm.
set -euo pipefail
bash scripts/need g++-arm-linux-gnueabihf qemu-user cmake make googletest
cmake -S . -B build/arm -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/arm-linux-gnueabihf.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/arm -j"$(nproc)"
ctest --test-dir build/arm --output-on-failure -j"$(nproc)"
