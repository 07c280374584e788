#!/usr/bin/env bash
# The kernel benchmark built for 64-bit ARM and run under user-mode
# emulation. Every row first holds the kernel's vector form to its scalar
# form on the row's data, so this is a correctness run of the NEON forms;
# emulated time is no speed figure. Then counts each kernel's instructions
# per sample (bench/kernels/count_instructions.sh).
#   bench/cross_kernels.sh [kernel_bench arguments...]
# Builds build-aarch64-bench/ (benchmarks only). Installs the cross compiler,
# the emulator and the arm64 libraries the build needs, Google Benchmark
# among them, when any is missing (needs root then). KZ_JOBS sets the build
# parallelism (default 4). Exits non-zero when a row failed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${KZ_JOBS:-4}"
build=build-aarch64-bench

packages=(g++-aarch64-linux-gnu qemu-user ffmpeg sox)
for dev in libavcodec-dev libavformat-dev libavutil-dev libswresample-dev libfaad-dev \
    libsndfile1-dev libbenchmark-dev; do
    packages+=("$dev:arm64")
done
missing=()
for pkg in "${packages[@]}"; do
    dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -q '^install ok installed$' ||
        missing+=("$pkg")
done
if [[ ${#missing[@]} -gt 0 ]]; then
    if [[ "$(id -u)" -ne 0 ]]; then
        echo "cross_kernels.sh: missing packages (install them as root): ${missing[*]}" >&2
        exit 1
    fi
    dpkg --add-architecture arm64
    apt=(apt-get -o DPkg::Lock::Timeout=600 -q)
    export DEBIAN_FRONTEND=noninteractive
    "${apt[@]}" update </dev/null
    # No recommends: binfmt registration would run target programs without
    # the emulator named below.
    "${apt[@]}" install -y --no-install-recommends "${missing[@]}" </dev/null
fi

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake \
    -DCMAKE_BUILD_TYPE=Release -DKZ_BUILD_BENCH=ON -DKZ_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target kernel_bench kernel_count_driver
# As the toolchain's emulator setting runs target programs.
status=0
cmake/toolchains/qemu-run qemu-aarch64 "$build/bench/kernel_bench" "$@" || status=$?
echo
echo "Instructions per output sample on aarch64:"
bench/kernels/count_instructions.sh qemu-aarch64 "$build/bench/kernel_count_driver"
exit "$status"
