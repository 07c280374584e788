/*
 * Checks the little-endian readers and the 32-bit writer against byte arrays whose values can be
 * read off by hand.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "common/LittleEndian.h"

using namespace android;

namespace {

TEST(LittleEndianTest, FieldsReadLowByteFirstWithTheirSign) {
    const uint8_t bytes[] = {0x34, 0x12, 0x00, 0x80, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0xF2};
    EXPECT_EQ(0x1234, readLe16(bytes));
    // The bytes 0x00 0x80 are read both ways: 32768 here, and -32768 from the signed reader below.
    EXPECT_EQ(0x8000, readLe16(bytes + 2));
    EXPECT_EQ(0x1234, readLeSigned16(bytes));
    EXPECT_EQ(-32768, readLeSigned16(bytes + 2));
    EXPECT_EQ(-1, readLeSigned16(bytes + 4));
    EXPECT_EQ(0x80001234u, readLe32(bytes));
    // A high byte with its top bit set stays an unsigned 32-bit value.
    EXPECT_EQ(0xF2345678u, readLe32(bytes + 6));
}

TEST(LittleEndianTest, AWrittenWordReadsBackAndTouchesOnlyItsFourBytes) {
    // The outer bytes are guards: a write that strays to either side of the word changes one of
    // them.
    uint8_t bytes[6] = {0xAA, 0, 0, 0, 0, 0xBB};
    writeLe32(bytes + 1, 0xF1020304u);
    const uint8_t expected[6] = {0xAA, 0x04, 0x03, 0x02, 0xF1, 0xBB};
    EXPECT_EQ(0, memcmp(expected, bytes, sizeof(bytes)));
    EXPECT_EQ(0xF1020304u, readLe32(bytes + 1));
}

}  // namespace
