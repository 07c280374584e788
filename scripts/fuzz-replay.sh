#!/usr/bin/env bash
# Replays each fuzz target's seeds once, then fuzzes it for a bounded time.
#   scripts/fuzz-replay.sh BUILD_DIR SECONDS_PER_TARGET [CORPUS_DIR]
# Where the corpus is present, seeds cut from its real streams (a few
# packets each, written to a temporary folder, never into the project) are
# replayed and fuzzed beside the project's own.
set -euo pipefail
build=$1
seconds=$2
cd "$(dirname "$0")/.."
corpus=${3:-$(pwd)/../shared/corpus}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cut=$work/cut-seeds
if [ -d "$corpus" ]; then
  python3 fuzz/make_seeds.py --from-corpus "$corpus" "$cut"
else
  echo "no seeds cut from the corpus (no corpus at $corpus)"
fi
for target in "$build"/fuzz/fuzz_*; do
  name=$(basename "$target")
  seeds=(fuzz/seeds/"$name")
  corpus_dir=$work/$name
  mkdir -p "$corpus_dir"
  [ -d "${seeds[0]}" ] || { echo "$name: no seeds"; exit 1; }
  [ -d "$cut/$name" ] && seeds+=("$cut/$name")
  "$target" -runs=0 "${seeds[@]}" >"$work/$name.log" 2>&1 || { cat "$work/$name.log"; exit 1; }
  if [ "$seconds" -gt 0 ]; then
    "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
      -artifact_prefix="$work/" "$corpus_dir" "${seeds[@]}" >"$work/$name.log" 2>&1 ||
      { tail -50 "$work/$name.log"; ls "$work"; exit 1; }
  fi
  echo "$name: $(grep -o 'Done [0-9]* runs' "$work/$name.log" || echo 'seeds replayed')"
done
