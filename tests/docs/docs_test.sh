#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The command lines of the docs, run as they stand: every block fenced `sh` in
# README.md and docs/*.md, each in a fresh scratch folder that holds the files
# the docs name, with the built tools first on the PATH; and every block fenced
# `mml` compiled by zekmml. Blocks fenced otherwise (`text`, `c`, `cmake`) are
# illustrations or run elsewhere.
#   docs_test.sh SOURCE_DIR TOOL...    (the built zekwav, zekbmp, zekmml, zekplay, zeksample, zekmidi, zeksfx,
#                                       zekchr)
# Exits with 77 (skipped) when nothing failed but a block names a command that
# is not installed (sox, ffmpeg).
set -euo pipefail
src=$(realpath "$1")
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/files" "$work/blocks"
for tool in "$@"; do ln -s "$(realpath "$tool")" "$work/bin/$(basename "$tool")"; done
export PATH="$work/bin:$PATH"

# The files the docs' commands read.
(
  cd "$work/files"
  zeksample wav coin.wav >/dev/null
  zeksample bmp coin.bmp >/dev/null
  zekwav coin.wav coin.eff >/dev/null
  cp coin.eff jump.eff
  zeksfx --preset coin --seed 3 coin.sfx
  printf '%s\n' '; a short song that ends' 'AB t150 v6' 'A @1 l8 o5 c e g >c' 'B @2 o2 c2' >song.mml
  zekmml song.mml level1.score
  if command -v ffmpeg >/dev/null; then
    ffmpeg -v error -nostdin -f lavfi -i "sine=frequency=440:duration=0.5" -ac 2 -ar 44100 \
      -metadata title=Take take.flac
  fi
)

# Each block to a file of its own, blocks/N.sh or N.mml, and its place
# (FILE:LINE) to N.where.
n=0
for doc in "$src/README.md" "$src"/docs/*.md; do
  n=$(awk -v doc="${doc#"$src"/}" -v n="$n" -v dir="$work/blocks" '
    /^```(sh|mml)$/ && !out { n++; out = sprintf("%s/%03d.%s", dir, n, substr($0, 4));
                              where = sprintf("%s/%03d.where", dir, n);
                              print doc ":" NR > where; close(where); printf "" > out; next }
    /^```$/ && out { close(out); out = ""; next }
    out { print > out }
    END { print n }' "$doc")
done
[ "$n" -gt 0 ] || { echo "no sh or mml blocks found in the docs"; exit 1; }

failed=0
missing=()
for block in "$work"/blocks/*.sh "$work"/blocks/*.mml; do
  [ -e "$block" ] || continue
  where=$(cat "${block%.*}.where")
  if [[ $block == *.mml ]]; then
    if zekmml "$block" "$work/out.score" >"$work/log" 2>&1; then
      echo "ok: the score at $where"
    else
      echo "FAILED: the score at $where"
      cat "$work/log"
      failed=1
    fi
    continue
  fi
  absent=""
  for command in $(grep -vE '^\s*(#|$)' "$block" | awk '{print $1}' | sort -u); do
    command -v "$command" >/dev/null || absent+=" $command"
  done
  if [ -n "$absent" ]; then
    missing+=("$where:$absent")
    continue
  fi
  rm -rf "$work/run"
  cp -r "$work/files" "$work/run"
  if (cd "$work/run" && timeout 300 bash -euo pipefail "$block" </dev/null >"$work/log" 2>&1); then
    echo "ok: $where"
  else
    echo "FAILED: the commands at $where"
    cat "$block"
    cat "$work/log"
    failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1
if [ ${#missing[@]} -gt 0 ]; then
  printf 'not installed, so not run: %s\n' "${missing[@]}"
  exit 77
fi
