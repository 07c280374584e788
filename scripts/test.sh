#!/usr/bin/env bash
# Sets everything up and runs every test: the native suite.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(nproc)
(cd build && ctest --output-on-failure -j"$jobs")
