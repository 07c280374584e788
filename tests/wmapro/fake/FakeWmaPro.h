#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "wmapro/KzWmaPro.h"

// A WMA Pro library for the decoder's tests: it records every call into it
// and answers as a test configures, so that what passes between the decoder
// and the library is pinned apart from any codec.
namespace fakewmapro {

enum class Entry { kInit, kSetStreamNo, kDecode, kEnd };

// One call into the library. Bytes are recorded by their length, their
// first eight and their last, so that recording allocates nothing.
struct Call {
    Entry entry;
    int32_t length;  // header or payload length; the stream number for kSetStreamNo
    uint8_t head[8];
    uint8_t last;
    bool nullBytes;  // the byte pointer given was null
    WmaProHandle handle;
};

// How the library answers; reset() restores these defaults.
struct Behaviour {
    bool giveHandle = true;  // InitWmaPro writes a handle
    int32_t initResult = 0;
    int32_t initOutLength = 36;
    // DecodeWmaPro reports this many bytes and writes as many as fit in
    // kWmaProPcmCapacity, every byte equal to the payload's first byte.
    int32_t pcmBytes = 4096;
};

Behaviour& behaviour();
const std::vector<Call>& calls();
size_t countOf(Entry entry);
// Handles made by InitWmaPro and not yet ended.
int liveHandles();
void reset();

}  // namespace fakewmapro
