#!/usr/bin/env bash
# Cross builds for the device's processors, 64-bit ARM (build-aarch64/) and
# 32-bit ARM hard float (build-armhf/), each built with warnings as errors and
# its whole test suite run under user-mode emulation.
#
#   bash .ci/cross.sh [aarch64|armhf]...   (default: both)
#
# Installs the cross compilers, the emulator and the targets' multiarch
# libraries when any is missing (needs root then). KZ_JOBS sets the build and
# test parallelism (default: every core under CI, else 4).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

if [[ -n "${KZ_JOBS:-}" ]]; then
    jobs="$KZ_JOBS"
elif [[ "${CI:-}" == "true" ]]; then
    jobs="$(nproc)"
else
    jobs=4
fi

targets=("$@")
[[ ${#targets[@]} -eq 0 ]] && targets=(aarch64 armhf)

# Debian architecture and toolchain file of each target.
declare -A debian_arch=([aarch64]=arm64 [armhf]=armhf)
declare -A toolchain=([aarch64]=aarch64-linux-gnu [armhf]=arm-linux-gnueabihf)
declare -A emulator=([aarch64]=qemu-aarch64 [armhf]=qemu-arm)

# The end-to-end tests' reference decoders run natively, but for faad (see
# target_tools); the target's libraries sit beside the build machine's
# through multiarch.
native_packages=(cmake pkg-config qemu-user ffmpeg sox faad nlohmann-json3-dev)
target_dev_packages=(libavcodec-dev libavformat-dev libavutil-dev libswresample-dev
                     libfaad-dev libsndfile1-dev libgtest-dev libgmock-dev)

wanted_packages() {
    local target arch pkg
    printf '%s\n' "${native_packages[@]}"
    for target in "${targets[@]}"; do
        arch="${debian_arch[$target]}"
        echo "g++-${toolchain[$target]}"
        for pkg in "${target_dev_packages[@]}"; do echo "$pkg:$arch"; done
    done
}

missing_packages() {
    local pkg
    while read -r pkg; do
        dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -q '^install ok installed$' ||
            echo "$pkg"
    done < <(wanted_packages)
}

install_packages() {
    local missing
    mapfile -t missing < <(missing_packages)
    [[ ${#missing[@]} -eq 0 ]] && return 0
    if [[ "$(id -u)" -ne 0 ]]; then
        echo "cross.sh: missing packages (install them as root): ${missing[*]}" >&2
        exit 1
    fi
    echo "cross.sh: installing ${missing[*]}"
    local target
    for target in "${targets[@]}"; do dpkg --add-architecture "${debian_arch[$target]}"; done
    local apt=(apt-get -o DPkg::Lock::Timeout=600 -q)
    export DEBIAN_FRONTEND=noninteractive
    "${apt[@]}" update </dev/null
    # No recommends: qemu-user recommends binfmt registration, which would let
    # the kernel run target programs directly and hide a test that starts one
    # without the emulator.
    "${apt[@]}" install -y --no-install-recommends "${missing[@]}" </dev/null
}

# FAAD2's arm64 build rounds some samples one step off the build machine's,
# so the tests that hold the plugin's FAAD2 path to the faad command bit for
# bit run the target's faad under the emulator, from target-tools/bin in the
# build folder. The package cannot be installed beside the build machine's
# faad, so it is unpacked there.
target_tools() {
    local target="$1"
    local dir="$root/build-$target/target-tools"
    local package="faad:${debian_arch[$target]}"
    [[ -x "$dir/bin/faad" ]] && return 0
    rm -rf "$dir" && mkdir -p "$dir/bin" || return 1
    if ! (cd "$dir" && apt-get -q download "$package" </dev/null); then
        # Package lists older than the archive name a version it no longer has.
        apt-get -o DPkg::Lock::Timeout=600 -q update </dev/null &&
            (cd "$dir" && apt-get -q download "$package" </dev/null) || return 1
    fi
    dpkg-deb -x "$dir"/faad_*.deb "$dir/root" || return 1
    cat >"$dir/bin/faad" <<EOF || return 1
#!/bin/sh
exec ${emulator[$target]} "$dir/root/usr/bin/faad" "\$@"
EOF
    chmod +x "$dir/bin/faad"
}

build_and_test() {
    local target="$1"
    local dir="build-$target"
    local started=$SECONDS
    echo "=== $target: configure, build and test in $dir/ with $jobs jobs"
    target_tools "$target" || return 1
    cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/${toolchain[$target]}.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DKZ_BUILD_TESTS=ON \
        -DKZ_TARGET_TOOLS_DIR="$root/$dir/target-tools/bin" || return 1
    cmake --build "$dir" -j "$jobs" || return 1
    (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600) || return 1
    echo "=== $target: done in $((SECONDS - started)) s"
}

for target in "${targets[@]}"; do
    if [[ -z "${toolchain[$target]:-}" ]]; then
        echo "cross.sh: unknown target '$target' (aarch64 or armhf)" >&2
        exit 2
    fi
done

install_packages
# Every target runs even when an earlier one failed, so one run shows all.
failed=()
for target in "${targets[@]}"; do
    build_and_test "$target" || failed+=("$target")
done
if [[ ${#failed[@]} -gt 0 ]]; then
    echo "cross.sh: failed: ${failed[*]}" >&2
    exit 1
fi
