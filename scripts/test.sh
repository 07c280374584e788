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
# KZ_TEST_STAGES picks stages (default: all of them, in this order).
set -euo pipefail
cd "$(dirname "$0")/.."

stages=${KZ_TEST_STAGES:-"native asan tsan fuzz valgrind cross"}
jobs=$(nproc)
fuzz_seconds=${KZ_FUZZ_SECONDS:-20}

has() { [[ " $stages " == *" $1 "* ]]; }

scripts/setup.sh

if has native; then
  echo "== native suite"
  (cd build && ctest --output-on-failure -j"$jobs")
fi

if has asan; then
  echo "== sanitizer suite"
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKZ_BUILD_TESTS=ON \
    -DKZ_SANITIZE=address,undefined
  cmake --build build-asan -j"$jobs"
  (cd build-asan &&
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --output-on-failure -j"$jobs")
fi

if has tsan; then
  echo "== thread sanitizer"
  # Only what the concurrent decodes run is built and tested: the plugin, the
  # WMA Pro library, kzdecode, the batch test and the shared audio count that
  # every run of a batch adds to.
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKZ_BUILD_TESTS=ON \
    -DKZ_SANITIZE=thread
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
  .ci/cross.sh
fi
