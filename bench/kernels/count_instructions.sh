#!/usr/bin/env bash
# Instructions each kernel executes per output sample, its public entry
# against its scalar form, counted under user-mode emulation:
#   bench/kernels/count_instructions.sh EMULATOR DRIVER [SAMPLES]
# e.g. bench/kernels/count_instructions.sh qemu-aarch64 \
#        build-aarch64-bench/bench/kernel_count_driver
#
# Method: DRIVER (kernel_count_driver, linked statically so the kernels'
# addresses are those in the file) runs one kernel once. The emulator
# translates one instruction per block (-singlestep), does not chain blocks
# (nochain), and logs every executed block (exec) whose address lies in the
# kernel's functions (-dfilter, the ranges its symbols cover): one log line
# per instruction executed in the kernel. The run over 0 samples (the call's
# own cost) is subtracted from the run over SAMPLES (default 4096), and the
# rest divided by SAMPLES.
set -euo pipefail
emulator="$1"
driver="$2"
samples="${3:-4096}"
[[ -x "$driver" ]] || { echo "count_instructions.sh: no $driver" >&2; exit 1; }
nm=nm
case "$emulator" in
    *aarch64*) nm=aarch64-linux-gnu-nm ;;
    *arm) nm=arm-linux-gnueabihf-nm ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each kernel and the pattern that picks its functions among the driver's
# demangled symbols: the public entry, the scalar form and any vector
# helper the compiler kept out of line.
declare -A symbols=(
    [u8_to_s16]='android::widenU8ToS16|widenVector'
    [centre_mix]='android::sixChannelMixCentre|mixVector'
    [ima_interleave]='android::imaInterleaveInPlace|interleaveTail|interleaveGroup|interleaveBackwards'
    [float_to_s16]='pcmFloatToS16|floatToS16(Sse2|Neon)'
    [float_pairs_to_s16]='pcmFloatPairsToS16|floatPairsToS16(Sse2|Neon)'
    [float_planes_to_s16_6ch]='pcmFloat(Planes|Pairs)?ToS16|float(Pairs)?ToS16(Sse2|Neon)|spreadPlanes|convertBlock'
    [s16_pairs_interleave]='pcmInterleaveS16Pairs|interleaveS16Pairs(Sse2|Neon)'
)
kernels=(u8_to_s16 centre_mix ima_interleave float_to_s16 float_pairs_to_s16
         float_planes_to_s16_6ch s16_pairs_interleave)

# The -dfilter ranges (start+size) of the kernel's functions.
ranges() {
    "$nm" -S -C --defined-only "$driver" |
        awk -v pattern="$1" '$0 ~ pattern && NF >= 4 { printf "%s0x%s+0x%s", sep, $1, $2; sep = "," }'
}

# Instructions executed inside the kernel's functions in one run.
executed() {
    local kernel="$1" form="$2" count="$3" log="$work/log"
    "$emulator" -singlestep -d exec,nochain -dfilter "$(ranges "${symbols[$kernel]}")" -D "$log" \
        "$driver" "$kernel" "$form" "$count" >/dev/null
    grep -c '^Trace' "$log" || true
}

printf '%-24s %-7s %12s %14s\n' kernel form instructions "per sample"
for kernel in "${kernels[@]}"; do
    [[ -n "$(ranges "${symbols[$kernel]}")" ]] || {
        echo "count_instructions.sh: no symbols for $kernel in $driver" >&2
        exit 1
    }
    for form in ours scalar; do
        base=$(executed "$kernel" "$form" 0)
        total=$(executed "$kernel" "$form" "$samples")
        awk -v k="$kernel" -v f="$form" -v n="$samples" -v t="$total" -v b="$base" \
            'BEGIN { printf "%-24s %-7s %12d %14.3f\n", k, f, t - b, (t - b) / n }'
    done
done
