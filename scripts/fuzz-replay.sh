#!/usr/bin/env bash
# Replays each fuzz target's seeds once, then fuzzes it for a bounded time.
#   scripts/fuzz-replay.sh BUILD_DIR SECONDS_PER_TARGET
set -euo pipefail
build=$1
seconds=$2
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in "$build"/fuzz/fuzz_*; do
  name=$(basename "$target")
  seeds=fuzz/seeds/$name
  corpus=$work/$name
  mkdir -p "$corpus"
  [ -d "$seeds" ] || { echo "$name: no seeds"; exit 1; }
  "$target" -runs=0 "$seeds" >"$work/$name.log" 2>&1 || { cat "$work/$name.log"; exit 1; }
  if [ "$seconds" -gt 0 ]; then
    "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
      -artifact_prefix="$work/" "$corpus" "$seeds" >"$work/$name.log" 2>&1 ||
      { tail -50 "$work/$name.log"; ls "$work"; exit 1; }
  fi
  echo "$name: $(grep -o 'Done [0-9]* runs' "$work/$name.log" || echo 'seeds replayed')"
done
