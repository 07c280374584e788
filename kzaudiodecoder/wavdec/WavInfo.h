#pragma once

#include <cstddef>

#include "KzAudioDecoderLimits.h"

namespace android {

// The record itself is public, in KzAudioDecoderLimits.h, for the hosts
// that write it.

// Fills info from the first kWavInfoSize bytes of data; missing bytes read
// as zero.
void wavInfoFromBytes(const void* data, size_t size, WavInfo* info);

}  // namespace android
