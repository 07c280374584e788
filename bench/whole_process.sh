#!/usr/bin/env bash
# Wall time of kzdecode against ffmpeg decoding the same 10-minute input to a
# WAV file, for each row of whole_process_rows.tsv; best of 3 runs each.
#   bench/whole_process.sh [-b BUILD_DIR] [ROW_NAME...]
# Inputs are made once and kept in BUILD_DIR/bench-inputs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
if [ "${1:-}" = "-b" ]; then
  build=$(cd "$2" && pwd)
  shift 2
fi
kzdecode="$build/kzdecode"
rows="$root/bench/whole_process_rows.tsv"
inputs="$build/bench-inputs"
runs=3
[ -x "$kzdecode" ] || { echo "whole_process.sh: no $kzdecode; build first" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "whole_process.sh: ffmpeg is not installed" >&2; exit 1; }
mkdir -p "$inputs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Best wall time of $runs runs of the command, in seconds.
best_of() {
  local best="" start end ns
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; return 1; }
    end=$(date +%s%N)
    ns=$((end - start))
    if [ -z "$best" ] || [ "$ns" -lt "$best" ]; then best=$ns; fi
  done
  awk -v ns="$best" 'BEGIN { printf "%.3f", ns / 1e9 }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

wanted() {
  [ $# -eq 1 ] && return 0
  local name=$1
  shift
  for w in "$@"; do [ "$w" = "$name" ] && return 0; done
  return 1
}

printf '%-16s %10s %10s %7s  %s\n' row kzdecode ffmpeg ratio "other references"
while IFS=$'\t' read -r name make ext extra; do
  case "$name" in ''|'#'*) continue ;; esac
  wanted "$name" "$@" || continue
  # The input's name carries a digest of its recipe, so a changed row makes a new one.
  digest=$(printf '%s' "$make" | md5sum | cut -c1-8)
  input="$inputs/$name-$digest.$ext"
  if [ ! -s "$input" ]; then
    eval "make_args=($make)"
    ffmpeg -nostdin -v error -y "${make_args[@]}" "$input.part.$ext"
    mv "$input.part.$ext" "$input"
  fi
  out="$work/out.wav"
  # A row that fails says so and the others still run.
  if ! t_kz=$(best_of "$kzdecode" "$input" -o "$out" -q); then
    printf '%-16s %10s\n' "$name" failed
    continue
  fi
  t_ff=$(best_of ffmpeg -nostdin -v error -y -i "$input" -f wav "$out")
  others=""
  if [ -n "${extra:-}" ]; then
    IFS=';' read -ra commands <<<"$extra"
    for command in "${commands[@]}"; do
      command=${command//IN/\"$input\"}
      tool=$(echo "$command" | awk '{print $1}')
      if t=$(best_of bash -c "$command"); then
        others+="[$tool ${t}s, ratio $(ratio "$t_kz" "$t")] "
      else
        others+="[$tool failed] "
      fi
    done
  fi
  printf '%-16s %9ss %9ss %7s  %s\n' "$name" "$t_kz" "$t_ff" "$(ratio "$t_kz" "$t_ff")" "$others"
done <"$rows"
