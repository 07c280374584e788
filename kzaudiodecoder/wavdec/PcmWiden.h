#pragma once

#include <cstddef>
#include <cstdint>

namespace android {

// Widens 8-bit unsigned PCM to signed 16-bit: each byte v becomes
// (v - 128) x 256. Picks the processor's vector form where there is one;
// the result equals the scalar form's for every input.
void widenU8ToS16(const uint8_t* in, int16_t* out, size_t count);

// The same, one sample at a time: the reference the vector forms match.
void widenU8ToS16Scalar(const uint8_t* in, int16_t* out, size_t count);

}  // namespace android
