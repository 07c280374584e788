#!/usr/bin/env bash
# Wall time of kzdecode against ffmpeg decoding the same 10-minute input to a
# WAV file, for each row of whole_process_rows.tsv.
#   bench/whole_process.sh [-n RUNS] [-r] [-b BUILD_DIR]... [ROW_NAME...]
# Each -b names a build whose kzdecode is measured (default: build/); with
# several, their kzdecodes are compared in one run. The commands of a row
# take turns (kzdecode of each build, ffmpeg, the extra references, again),
# RUNS times (default 7), so that a slow moment of a shared machine falls on
# all of them alike; each gets the best wall time of its runs and, apart,
# its least CPU time (user + sys, which counts every thread it runs).
# The ratio is kzdecode's wall time over ffmpeg's. When the first build has
# the benchmarks, its bench/bare_decode takes its turn too: libavcodec
# decoding the same input and dropping the frames, start-up included. Its
# wall time over ffmpeg's is the floor column, the least ratio any program
# over these libraries reaches with one thread decoding.
# Outputs are written as a user's would be: a WAV file on disk, in a
# temporary folder under ${TMPDIR:-/tmp} that is removed at the end. Each
# run writes a new file: the one before is removed and the disk synced
# first, outside the timing, so that no run waits on another's writes.
# With -r each run replaces the file the run before wrote instead, and
# pays for taking its place (on ext4: writing it out, dropping the old).
# Inputs are made once and kept in the first build's bench-inputs folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
builds=()
runs=7
replace=false
while [ $# -gt 0 ]; do
  case "$1" in
    -b) builds+=("$(cd "$2" && pwd)"); shift 2 ;;
    -n) runs=$2; shift 2 ;;
    -r) replace=true; shift ;;
    *) break ;;
  esac
done
[ ${#builds[@]} -gt 0 ] || builds=("$root/build")
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "whole_process.sh: -n takes a count of runs" >&2; exit 2; }
for build in "${builds[@]}"; do
  [ -x "$build/kzdecode" ] || { echo "whole_process.sh: no $build/kzdecode; build first" >&2; exit 1; }
done
rows="$root/bench/whole_process_rows.tsv"
inputs="${builds[0]}/bench-inputs"
bare="${builds[0]}/bench/bare_decode"
[ -x "$bare" ] || bare=""
command -v ffmpeg >/dev/null || { echo "whole_process.sh: ffmpeg is not installed" >&2; exit 1; }
mkdir -p "$inputs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs the command once; appends "wall_ns cpu_seconds" to the file $1.
# GNU time counts the user and system time of the command and its threads.
time_once() {
  local record=$1 start end
  shift
  if ! $replace; then
    rm -f "$out"
    sync
  fi
  start=$(date +%s%N)
  /usr/bin/time -f '%U %S' -o "$work/cpu" "$@" >/dev/null 2>"$work/stderr" ||
    { cat "$work/stderr" >&2; return 1; }
  end=$(date +%s%N)
  awk -v ns=$((end - start)) '{ printf "%d %.2f\n", ns, $1 + $2 }' "$work/cpu" >>"$record"
}

# "wall cpu" of a record: the least of each, in seconds.
best_of() {
  awk 'NR == 1 || $1 < w { w = $1 } NR == 1 || $2 < c { c = $2 }
       END { printf "%.3f %.2f", w / 1e9, c }' "$1"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

wanted() {
  [ $# -eq 1 ] && return 0
  local name=$1
  shift
  for w in "$@"; do [ "$w" = "$name" ] && return 0; done
  return 1
}

if [ ${#builds[@]} -gt 1 ]; then
  for i in "${!builds[@]}"; do echo "kzdecode #$((i + 1)): ${builds[$i]}/kzdecode"; done
fi
printf '%-16s %4s %9s %8s %9s %8s %7s %6s  %s\n' row kz "kz wall" "kz cpu" "ff wall" "ff cpu" ratio \
  floor "other references"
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
  commands=()
  if [ -n "${extra:-}" ]; then IFS=';' read -ra commands <<<"$extra"; fi
  rm -f "$work"/record.*
  # A row that fails says so and the others still run.
  failed=""
  for _ in $(seq "$runs"); do
    for i in "${!builds[@]}"; do
      time_once "$work/record.kz$i" "${builds[$i]}/kzdecode" "$input" -o "$out" -q ||
        failed="kzdecode #$((i + 1))"
    done
    time_once "$work/record.ff" ffmpeg -nostdin -v error -y -i "$input" -f wav "$out" ||
      failed=ffmpeg
    if [ -n "$bare" ]; then time_once "$work/record.bare" "$bare" "$input" || failed=bare_decode; fi
    for c in "${!commands[@]}"; do
      time_once "$work/record.other$c" bash -c "${commands[$c]//IN/\"$input\"}" || true
    done
    [ -z "$failed" ] || break
  done
  if [ -n "$failed" ]; then
    printf '%-16s %s failed\n' "$name" "$failed"
    continue
  fi
  read -r ff_wall ff_cpu <<<"$(best_of "$work/record.ff")"
  floor=-
  if [ -n "$bare" ]; then
    read -r bare_wall _ <<<"$(best_of "$work/record.bare")"
    floor=$(ratio "$bare_wall" "$ff_wall")
  fi
  for i in "${!builds[@]}"; do
    read -r kz_wall kz_cpu <<<"$(best_of "$work/record.kz$i")"
    others=""
    for c in "${!commands[@]}"; do
      tool=$(echo "${commands[$c]}" | awk '{print $1}')
      if [ -s "$work/record.other$c" ]; then
        read -r t_wall t_cpu <<<"$(best_of "$work/record.other$c")"
        others+="[$tool ${t_wall}s cpu ${t_cpu}s, ratio $(ratio "$kz_wall" "$t_wall")] "
      else
        others+="[$tool failed] "
      fi
    done
    printf '%-16s %4s %8ss %7ss %8ss %7ss %7s %6s  %s\n' "$name" "#$((i + 1))" "$kz_wall" "$kz_cpu" \
      "$ff_wall" "$ff_cpu" "$(ratio "$kz_wall" "$ff_wall")" "$floor" "$others"
  done
done <"$rows"
