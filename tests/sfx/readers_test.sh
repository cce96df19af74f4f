#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# zeksfx's files read by programs others wrote: the WAV of every preset by
# soxi, sox and Python's wave module (22050 Hz, one channel, 16 bits, the
# samples of the effect file, the peak at the -6 dB of the presets), and the
# effect file against what zekwav makes of the WAV.
#   readers_test.sh path/to/zeksfx path/to/zekwav
# Exits with 77 (skipped) when sox is not installed.
set -euo pipefail
zeksfx=$(realpath "$1")
zekwav=$(realpath "$2")
for tool in sox soxi python3; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failed=0
for preset in coin laser explosion powerup hurt jump blip random; do
  "$zeksfx" --preset "$preset" --seed 3 "$preset.sfx"
  "$zeksfx" --wav "$preset.sfx" "$preset.wav"
  "$zeksfx" "$preset.sfx" "$preset.eff"
  "$zekwav" "$preset.wav" zekwav.eff >/dev/null
  cmp -s "$preset.eff" zekwav.eff || { echo "$preset: the effect file is not what zekwav makes of the WAV"; failed=1; }
  samples=$((($(stat -c %s "$preset.eff") - 8) / 2))
  got="$(soxi -r "$preset.wav") $(soxi -c "$preset.wav") $(soxi -b "$preset.wav") $(soxi -s "$preset.wav")"
  [ "$got" = "22050 1 16 $samples" ] || { echo "$preset: soxi says $got, not 22050 1 16 $samples"; failed=1; }
  # sox measures against 32768: -6 dB of 32767 is 16422.
  peak=$(sox "$preset.wav" -n stat 2>&1 | awk '/^Maximum amplitude/ {hi = $3} /^Minimum amplitude/ {lo = -$3}
                                               END {print (hi > lo ? hi : lo) * 32768}')
  [ "$peak" = 16422 ] || { echo "$preset: sox finds a peak of $peak, not 16422 (-6 dB)"; failed=1; }
done
python3 - <<'PY' || failed=1
import sys, wave
failed = False
for preset in "coin laser explosion powerup hurt jump blip random".split():
    with wave.open(preset + ".wav") as w, open(preset + ".eff", "rb") as e:
        eff = e.read()
        got = (w.getframerate(), w.getnchannels(), w.getsampwidth(), w.readframes(w.getnframes()))
        if got != (22050, 1, 2, eff[8:]):
            print("%s: Python's wave module reads %s Hz, %s channels, %s bytes a sample, %s sample bytes"
                  % (preset, got[0], got[1], got[2], len(got[3])))
            failed = True
sys.exit(1 if failed else 0)
PY
exit "$failed"
