#pragma once

#include <cstddef>
#include <cstdint>

namespace kzfuzz {

// Reads little-endian values off the fuzzer's bytes; past the end every
// value reads as zero and every span as empty.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : mData(data), mSize(size), mPos(0) {}

    bool empty() const { return mPos >= mSize; }
    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    // Up to n bytes; *got says how many there were.
    const uint8_t* bytes(size_t n, size_t* got);

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos;
};

}  // namespace kzfuzz
