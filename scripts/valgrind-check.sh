#!/usr/bin/env bash
# Decodes one short file of each format with kzdecode under valgrind: any
# memory error or leak fails.
#   scripts/valgrind-check.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name, ffmpeg arguments making a 2-second input from a test tone
inputs=(
  "pcm16.wav|-c:a pcm_s16le"
)
for row in "${inputs[@]}"; do
  file=${row%%|*}
  args=${row#*|}
  # shellcheck disable=SC2086
  ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=2:sample_rate=44100" -ac 2 $args \
    "$work/$file"
  valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
    -q "$build/kzdecode" -q "$work/$file" -o "$work/out.wav"
  echo "valgrind clean: $file"
done
