#!/usr/bin/env bash
# Sets everything up and runs every test:
#   native   the suite on the Release build in build/
#   asan     the suite again built with AddressSanitizer (LeakSanitizer on)
#            and UndefinedBehaviorSanitizer, in build-asan/
#   tsan     kzdecode decoding every format on many threads at once, built
#            with ThreadSanitizer, in build-tsan/: a race ends the test
#   fuzz     every fuzz target replays its seeds, then fuzzes briefly, in build-fuzz/
#   valgrind kzdecode under valgrind on one file of each format
#   cross    the aarch64 and 32-bit ARM suites under emulation, when set up
# Knobs, all optional:
#   KZ_TEST_STAGES  the stages to run (default: all of them, in this order)
#   KZ_JOBS         builds and tests at once (default: the processors)
#   KZ_CORPUS       the folder of real-world streams the optional tests read
#                   (default: ../shared/corpus beside the checkout); tests
#                   that need it skip without it
#   KZ_FUZZ_SECONDS how long each fuzz target fuzzes (default: 20)
set -euo pipefail
cd "$(dirname "$0")/.."

stages=${KZ_TEST_STAGES:-"native asan tsan fuzz valgrind cross"}
jobs=${KZ_JOBS:-$(nproc)}
fuzz_seconds=${KZ_FUZZ_SECONDS:-20}
corpus_args=()
if [[ -n "${KZ_CORPUS:-}" ]]; then
  corpus_args=("-DKZ_CORPUS_DIR=$(realpath -m "$KZ_CORPUS")")
fi

has() { [[ " $stages " == *" $1 "* ]]; }

# Runs a build folder's suite, then says how many tests skipped and why
# (ctest lists them; GoogleTest logs "file:line: Skipped" and the reason on
# the next line).
run_suite() {
  local dir="$1"
  shift
  local out="$dir/Testing/ctest-output.txt"
  mkdir -p "$dir/Testing"
  (cd "$dir" && "$@" ctest --output-on-failure -j"$jobs") | tee "$out"
  local skipped
  skipped=$(grep -c ' (Skipped)$' "$out" || true)
  [[ "$skipped" -gt 0 ]] || return 0
  echo "$skipped of these tests skipped, for these reasons:"
  grep -A1 ': Skipped$' "$dir/Testing/Temporary/LastTest.log" |
    grep -v -e ': Skipped$' -e '^--$' |
    sed -e 's/"//g' -e 's|/[^ ]*corpus[^ ]*|<corpus folder>|' -e 's|/tmp/[^ ]*|<temporary folder>|' |
    sort | uniq -c | sort -rn | head -8
}

KZ_JOBS="$jobs" scripts/setup.sh "${corpus_args[@]}"

if has native; then
  echo "== host include order"
  python3 scripts/check-host-layers.py
  echo "== native suite"
  run_suite build
fi

if has asan; then
  echo "== sanitizer suite"
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKZ_BUILD_TESTS=ON \
    -DKZ_SANITIZE=address,undefined "${corpus_args[@]}"
  cmake --build build-asan -j"$jobs"
  run_suite build-asan env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    UBSAN_OPTIONS=print_stacktrace=1
fi

if has tsan; then
  echo "== thread sanitizer"
  # Only what the concurrent decodes run is built and tested: the plugin, the
  # WMA Pro library, kzdecode, the batch test and the shared audio count that
  # every run of a batch adds to.
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKZ_BUILD_TESTS=ON \
    -DKZ_SANITIZE=thread "${corpus_args[@]}"
  cmake --build build-tsan -j"$jobs" --target kzdecode_batch_test kzdecode_progress_test
  (cd build-tsan &&
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
      ctest --output-on-failure -j"$jobs" -R '^(KzdecodeBatch|DecodedAudio)\.')
fi

if has fuzz; then
  echo "== fuzz targets"
  scripts/install-packages.sh clang libclang-rt-14-dev
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKZ_BUILD_FUZZ=ON -DKZ_BUILD_TESTS=OFF
  cmake --build build-fuzz -j"$jobs"
  scripts/fuzz-replay.sh build-fuzz "$fuzz_seconds"
fi

if has valgrind; then
  echo "== valgrind"
  scripts/install-packages.sh valgrind
  scripts/valgrind-check.sh build
fi

if has cross && [ -x .ci/cross.sh ]; then
  echo "== cross suites"
  KZ_JOBS="$jobs" .ci/cross.sh
fi
