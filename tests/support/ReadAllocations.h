#pragma once

#include <cstdint>

#include "AllocationCounter.h"
#include "framework/MediaSource.h"

namespace kztest {

// What up to `reads` reads of a decoder allocate, each output released at
// once; the reads stop at the first status other than OK. For the binaries
// built with the allocation counter.
inline uint64_t allocationsOfReads(const android::sp<android::MediaSource>& decoder, int reads) {
    android::MediaBuffer* buffer = nullptr;
    startCountingAllocations();
    for (int i = 0; i < reads; ++i) {
        if (decoder->read(&buffer) != android::OK) break;
        buffer->release();
    }
    return stopCountingAllocations();
}

}  // namespace kztest
