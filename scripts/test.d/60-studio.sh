# SPDX-License-Identifier: Zlib
# zek studio in headless Chromium: both engine builds (SSE2 on WebAssembly
# SIMD, and plain) play bit for bit what zekplay renders, offline and live
# after whatever played before, the page's errors, score file and C source
# are zekmml's, a dropped WAV converts as zekwav (and a foreign one as sox)
# converts it, MIDI files convert as zekmidi and scores as zekmml --midi
# convert them, recipes sound as zeksfx makes them, pictures convert as zekbmp
# and zekchr convert them and show as the game gets them, and the editor, the
# kept songs and small screens work, the piano roll shows zekmml --dump's
# notes, each module starts with 4 MiB of memory or less, axe-core finds no
# serious fault, and the studio's server holds a burst and refuses what is not
# the site's
# (tests/studio/studio_test.py, with Debian's Python for Pillow).
set -euo pipefail
bash scripts/need emscripten chromium g++ gcc cmake make python3 python3-pil python3-mido sox libpng-dev dpkg-dev
bash scripts/studio --build
# axe-core from npm, to audit the page's accessibility: into the build folder, not the tree
# (npm comes with some builds of node, and is Debian's package beside Debian's).
if ! grep -qs '"version": "4.14.1"' build/studio/axe/node_modules/axe-core/package.json; then
  command -v npm >/dev/null || bash scripts/need npm
  npm install --prefix build/studio/axe --no-audit --no-fund --silent axe-core@4.14.1
fi
# The native tools to compare with: the native stage's build if there is one.
native=build/native
if [ ! -f "$native/CMakeCache.txt" ]; then
  native=build/studio/native
  cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEK_TESTS=OFF -DZEK_BENCH=OFF -DZEK_INSTALL=OFF \
    -DZEK_REQUIRE_PNG=ON
fi
cmake --build "$native" -j"$(nproc)" --target zekplay zekmml zekwav zeksample zekbmp zekchr \
  zekmidi zeksfx
# The screenshots of Stop and of small screens stay for a person to look at.
mkdir -p build/studio/screenshots
timeout 900 /usr/bin/python3 tests/studio/studio_test.py --site build/studio/site --bin "$native" \
  --axe build/studio/axe/node_modules/axe-core/axe.min.js --screenshots build/studio/screenshots
