/*
 * Builds wider values from single bytes taken through one cursor that stops at the end.
 */
#include "FuzzInput.h"

namespace kzfuzz {

uint8_t FuzzInput::u8() { return mPos < mSize ? mData[mPos++] : 0; }

uint16_t FuzzInput::u16() {
    // Read in its own statement because operands of one expression have no fixed order.
    const uint16_t lo = u8();
    return static_cast<uint16_t>(lo | (u8() << 8));
}

uint32_t FuzzInput::u32() {
    const uint32_t lo = u16();
    return lo | (static_cast<uint32_t>(u16()) << 16);
}

const uint8_t* FuzzInput::bytes(size_t n, size_t* got) {
    const size_t left = mPos < mSize ? mSize - mPos : 0;
    *got = n < left ? n : left;
    const uint8_t* p = mData + mPos;
    mPos += *got;
    return p;
}

}  // namespace kzfuzz
