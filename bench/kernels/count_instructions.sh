#!/usr/bin/env bash
# Instructions each kernel executes per output sample, its public entry
# against its scalar form, counted under user-mode emulation:
#   bench/kernels/count_instructions.sh EMULATOR DRIVER
# e.g. bench/kernels/count_instructions.sh qemu-aarch64 \
#        build-aarch64-bench/bench/kernel_count_driver
#
# Method: DRIVER (kernel_count_driver, linked statically so the kernels'
# addresses are those in the file) runs one kernel of the benchmark's table
# on the table's data. The emulator translates one instruction per block
# (-singlestep), does not chain blocks (nochain), and logs every executed
# block (exec) whose address lies in the kernel's functions (-dfilter, the
# ranges of the symbols the table names for it): one log line per
# instruction executed in the kernel. A run that calls the kernel once less
# is subtracted, and the rest divided by the output samples of one call.
set -euo pipefail
emulator="$1"
driver="$2"
[[ -x "$driver" ]] || { echo "count_instructions.sh: no $driver" >&2; exit 1; }
nm=nm
case "$emulator" in
    *aarch64*) nm=aarch64-linux-gnu-nm ;;
    *arm) nm=arm-linux-gnueabihf-nm ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The driver runs on the target, so it goes through the emulator too.
run_driver() { "$emulator" "$driver" "$@"; }

# The -dfilter ranges (start+size) of the kernel's functions.
ranges() {
    "$nm" -S -C --defined-only "$driver" |
        awk -v pattern="$1" '$0 ~ pattern && NF >= 4 { printf "%s0x%s+0x%s", sep, $1, $2; sep = "," }'
}

# Instructions executed inside the kernel's functions in one run.
executed() {
    local kernel="$1" form="$2" runs="$3" log="$work/log"
    "$emulator" -singlestep -d exec,nochain -dfilter "$(ranges "$(run_driver --symbols "$kernel")")" \
        -D "$log" "$driver" "$kernel" "$form" "$runs" >/dev/null
    grep -c '^Trace' "$log" || true
}

printf '%-24s %-7s %12s %14s\n' kernel form instructions "per sample"
for kernel in $(run_driver --list); do
    [[ -n "$(ranges "$(run_driver --symbols "$kernel")")" ]] || {
        echo "count_instructions.sh: no symbols for $kernel in $driver" >&2
        exit 1
    }
    samples=$(run_driver "$kernel" ours 0 | head -n 1)
    for form in ours scalar; do
        base=$(executed "$kernel" "$form" 0)
        total=$(executed "$kernel" "$form" 1)
        awk -v k="$kernel" -v f="$form" -v n="$samples" -v t="$total" -v b="$base" \
            'BEGIN { printf "%-24s %-7s %12d %14.3f\n", k, f, t - b, (t - b) / n }'
    done
done
