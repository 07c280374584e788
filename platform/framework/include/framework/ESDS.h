#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/Errors.h"

namespace android {

// Parses an MPEG-4 ES_Descriptor (tag 3) down to its DecoderConfigDescriptor
// (tag 4) and DecoderSpecificInfo (tag 5). The blob is copied; a truncated or
// malformed blob fails InitCheck and is never read past its end.
class ESDS {
public:
    ESDS(const void* data, size_t size);
    ~ESDS();

    status_t InitCheck() const;
    status_t getObjectTypeIndication(uint8_t* objectTypeIndication) const;
    // Points at the DecoderSpecificInfo payload inside the parser's copy.
    status_t getCodecSpecificInfo(const void** data, size_t* size) const;

private:
    ESDS(const ESDS&) = delete;
    ESDS& operator=(const ESDS&) = delete;

    status_t parse();
    status_t parseESDescriptor(size_t offset, size_t size);
    status_t parseDecoderConfigDescriptor(size_t offset, size_t size);
    status_t skipDescriptorHeader(size_t offset, size_t size, uint8_t* tag, size_t* dataOffset,
                                  size_t* dataSize) const;

    uint8_t* mData;
    size_t mSize;
    status_t mInitCheck;
    size_t mDecoderSpecificOffset;
    size_t mDecoderSpecificLength;
    uint8_t mObjectTypeIndication;
};

}  // namespace android
