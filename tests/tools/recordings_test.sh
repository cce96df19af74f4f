#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The commands of docs/formats.md that make a WAV for zekwav out of any
# recording, run as the docs write them on a tagged 44.1 kHz stereo FLAC: each
# must give a file that zekwav converts. ffmpeg's default output, which the
# docs warn about, must still be the one that zekwav refuses with status 7.
#   recordings_test.sh docs/formats.md path/to/zekwav
# Exits with 77 (skipped) when sox or ffmpeg is not installed.
set -euo pipefail
doc=$(realpath "$1")
zekwav=$(realpath "$2")
for tool in sox ffmpeg; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
ffmpeg -v error -nostdin -f lavfi -i "sine=frequency=440:duration=0.5" -ac 2 -ar 44100 \
  -metadata title=Take take.flac

convert() {
  local status=0
  "$zekwav" coin.wav coin.eff >/dev/null 2>err || status=$?
  echo "$status"
}

mapfile -t commands < <(grep -E '^(sox|ffmpeg) .*take\.flac.* coin\.wav$' "$doc")
[ "${#commands[@]}" -eq 2 ] || { echo "expected a sox and an ffmpeg command in $doc, found:"; printf '%s\n' "${commands[@]}"; exit 1; }
failed=0
for command in "${commands[@]}"; do
  rm -f coin.wav coin.eff
  if ! bash -c "$command" </dev/null >log 2>&1; then
    echo "FAILED: $command"
    cat log
    failed=1
    continue
  fi
  status=$(convert)
  if [ "$status" -eq 0 ]; then
    echo "ok: $command"
  else
    echo "FAILED: $command: zekwav ended with $status: $(cat err)"
    failed=1
  fi
done

rm -f coin.wav
ffmpeg -v error -nostdin -i take.flac -ar 22050 -ac 1 coin.wav
status=$(convert)
if [ "$status" -ne 7 ]; then
  echo "ffmpeg's default WAV now ends with status $status, not 7: update docs/formats.md"
  failed=1
fi
exit "$failed"
