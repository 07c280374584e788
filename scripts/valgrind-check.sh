#!/usr/bin/env bash
# Decodes one short file of each format with kzdecode under valgrind: any
# memory error or leak fails.
#   scripts/valgrind-check.sh BUILD_DIR [CORPUS_DIR]
# The WMA Pro rows decode real streams from the corpus (stereo, and 5.1 and
# 7.1 mixed to two channels) and are skipped, with a message, when the
# corpus or the WMA Pro run-time library is absent.
set -euo pipefail
build=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."
corpus=${2:-$(pwd)/../shared/corpus}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

check() {
  local file=$1
  valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
    --suppressions=scripts/valgrind.supp \
    -q "$build/kzdecode" -q "$file" -o "$work/out.wav" >/dev/null  # the WMA layers trace there
  echo "valgrind clean: $(basename "$file")"
}

# name, ffmpeg arguments making a 2-second stereo input from a test tone (AAC Main is
# what the engine refuses and FAAD2 decodes)
inputs=(
  "pcm16.wav|-c:a pcm_s16le"
  "ima.wav|-c:a adpcm_ima_wav"
  "ms.wav|-c:a adpcm_ms"
  "aac.m4a|-c:a aac -b:a 128k"
  "aac-main.m4a|-c:a aac -profile:a aac_main -b:a 128k"
  "wmav1.wma|-c:a wmav1 -b:a 128k"
  "wmav2.wma|-c:a wmav2 -b:a 128k"
)
for row in "${inputs[@]}"; do
  file=${row%%|*}
  args=${row#*|}
  # shellcheck disable=SC2086
  ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=2:sample_rate=44100" -ac 2 $args \
    "$work/$file"
  check "$work/$file"
done

if [ ! -f "$build/libkzwmapro.so" ]; then
  echo "valgrind skipped: WMA Pro (no libkzwmapro.so in $build)"
elif [ ! -d "$corpus/wma-pro" ]; then
  echo "valgrind skipped: WMA Pro (no corpus at $corpus)"
else
  for file in silence-2.wma wma92-48k-pro.wma bbb-wmapro10-44k-5.1-16bit.wma \
    bbb-wmapro10-48k-7.1-16bit.wma; do
    check "$corpus/wma-pro/$file"
  done
fi
