#!/usr/bin/env bash
# Installs the Debian packages the project needs (when missing), then
# configures and builds everything into build/.
#   scripts/setup.sh [extra cmake arguments]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh \
  build-essential cmake pkg-config \
  libavcodec-dev libavformat-dev libavutil-dev libswresample-dev libfaad-dev \
  libgtest-dev libgmock-dev libbenchmark-dev \
  libsndfile1-dev nlohmann-json3-dev \
  ffmpeg sox libsox-fmt-all faad

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKZ_BUILD_TESTS=ON "$@"
cmake --build build -j"${KZ_JOBS:-$(nproc)}"
