#pragma once

// The vector instruction set every kernel of the build uses, chosen here once.
// At most one of these is defined, and the chosen set's intrinsics header is
// included; with neither, the kernels take their scalar forms.
//
//   KZ_SIMD_SSE2  x86 with SSE2 (every x86-64 target)
//   KZ_SIMD_NEON  64-bit ARM with Advanced SIMD
//
// NEON is taken on 64-bit ARM only: Debian's 32-bit ARM toolchain targets
// ARMv7 with VFPv3-D16 and no NEON, so armhf builds take the scalar forms.

#if defined(__SSE2__)
#define KZ_SIMD_SSE2 1
#include <emmintrin.h>
#elif defined(__ARM_NEON) && defined(__aarch64__)
#define KZ_SIMD_NEON 1
#include <arm_neon.h>
#endif
