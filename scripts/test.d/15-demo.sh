# SPDX-License-Identifier: Zlib
# The README's first command on its own: it must leave the converted assets,
# the compiled demo tune and a demo WAV that zekwav accepts back (22050 Hz mono
# 16-bit, canonical header).
set -euo pipefail
bash scripts/demo
for f in coin.wav coin.eff coin.bmp coin.chr demo.score demo.wav; do
  [ -s "build/demo/$f" ] || { echo "demo: build/demo/$f is missing or empty"; exit 1; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
build/native/src/tools/wav/zekwav build/demo/demo.wav "$tmp/demo.eff" >/dev/null
[ "$(stat -c %s build/demo/demo.wav)" -gt $((44 + 10 * 44100)) ] || { echo "demo: demo.wav is shorter than 10 s"; exit 1; }
echo "demo: all files in place"
