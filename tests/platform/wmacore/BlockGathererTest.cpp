/*
 * Checks how a gatherer joins chunks of varying length into fixed-size blocks inside an area the
 * caller supplies. Every test starts with a freshly initialised gatherer for 10-byte blocks, feeds
 * it runs of counting bytes through add(), and then looks at the returned count, the fill level
 * and the front of the area. A block has to be opened by a chunk flagged as new before
 * continuations are accepted, and consuming a finished block brings the bytes behind it to the
 * front.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "BlockGatherer.h"

namespace {

class BlockGathererTest : public testing::Test {
protected:
    static constexpr uint32_t kBlock = 10;

    void SetUp() override {
        // One byte of guard behind the area catches any write past it.
        mArea.assign(kBlock + kGatherCarryBytes + 1, 0xEE);
        gathererInit(&mGatherer, mArea.data(), kBlock);
    }

    static std::vector<uint8_t> bytes(uint32_t count, uint8_t first) {
        std::vector<uint8_t> v(count);
        std::iota(v.begin(), v.end(), first);
        return v;
    }

    uint32_t add(const std::vector<uint8_t>& chunk, bool newBlock) {
        // The result is the number of bytes the gatherer did not take, 0 when the whole chunk
        // fitted.
        return gathererAdd(&mGatherer, chunk.data(), static_cast<uint32_t>(chunk.size()), newBlock);
    }

    std::vector<uint8_t> block() const {
        return std::vector<uint8_t>(mArea.begin(), mArea.begin() + kBlock);
    }

    std::vector<uint8_t> mArea;
    BlockGatherer mGatherer{};
};

TEST_F(BlockGathererTest, JoinsOddChunksIntoOneBlock) {
    EXPECT_EQ(add(bytes(3, 0), true), 0u);
    EXPECT_FALSE(gathererHasBlock(&mGatherer));
    EXPECT_EQ(add(bytes(6, 3), false), 0u);
    EXPECT_FALSE(gathererHasBlock(&mGatherer));
    EXPECT_EQ(add(bytes(1, 9), false), 0u);
    ASSERT_TRUE(gathererHasBlock(&mGatherer));
    EXPECT_EQ(block(), bytes(kBlock, 0));
    gathererConsumeBlock(&mGatherer);
    EXPECT_EQ(mGatherer.filled, 0u);
}

TEST_F(BlockGathererTest, NewBlockDiscardsAnUnfinishedOne) {
    add(bytes(7, 100), true);
    add(bytes(kBlock, 0), true);
    ASSERT_TRUE(gathererHasBlock(&mGatherer));
    EXPECT_EQ(block(), bytes(kBlock, 0));
}

TEST_F(BlockGathererTest, DropsContinuationWithoutAStartedBlock) {
    // With no block started, all four bytes are refused. Clearing forgets the started block along
    // with its bytes, so the continuation after it is refused in the same way.
    EXPECT_EQ(add(bytes(4, 0), false), 4u);
    EXPECT_EQ(mGatherer.filled, 0u);
    add(bytes(4, 0), true);
    gathererClear(&mGatherer);
    EXPECT_EQ(add(bytes(4, 0), false), 4u);
    EXPECT_EQ(mGatherer.filled, 0u);
}

TEST_F(BlockGathererTest, BytesPastABlockStartTheNextOne) {
    // The 25 bytes make blocks 0-9 and 10-19 and leave 20-24 as carry. block() reads only the
    // front of the area, so each consume must move the remaining bytes there.
    add(bytes(25, 0), true);
    ASSERT_TRUE(gathererHasBlock(&mGatherer));
    gathererConsumeBlock(&mGatherer);
    ASSERT_TRUE(gathererHasBlock(&mGatherer));
    EXPECT_EQ(block(), bytes(kBlock, 10));
    gathererConsumeBlock(&mGatherer);
    EXPECT_FALSE(gathererHasBlock(&mGatherer));
    add(bytes(5, 25), false);  // a continuation completes the carried block
    ASSERT_TRUE(gathererHasBlock(&mGatherer));
    EXPECT_EQ(block(), bytes(kBlock, 20));
}

TEST_F(BlockGathererTest, NeverWritesPastTheArea) {
    // The area has room for one block plus the carry, so exactly 500 bytes are left over. The
    // gatherer is then full and refuses the next three bytes whole.
    const std::vector<uint8_t> huge(kBlock + kGatherCarryBytes + 500, 0x11);
    EXPECT_EQ(add(huge, true), 500u);
    EXPECT_EQ(add(bytes(3, 0), false), 3u);
    EXPECT_EQ(mGatherer.filled, kBlock + kGatherCarryBytes);
    EXPECT_EQ(mArea.back(), 0xEE);
}

}  // namespace
