/*
 * Checks the life of media buffers, alone and in a group: the valid range, the metadata, and who
 * gets a buffer back on release. A buffer without a group deletes itself, while one in a living
 * group returns to it for the next acquire. The tests also cover waiting for a buffer, a group
 * destroyed before its buffer and a group with none.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "framework/MediaBufferGroup.h"

using namespace android;

namespace {

TEST(MediaBufferTest, RangeAndMetadata) {
    MediaBuffer* buffer = new MediaBuffer(100);
    EXPECT_EQ(100u, buffer->size());
    EXPECT_EQ(0u, buffer->range_offset());
    EXPECT_EQ(100u, buffer->range_length());
    buffer->set_range(10, 20);
    EXPECT_EQ(10u, buffer->range_offset());
    EXPECT_EQ(20u, buffer->range_length());
    buffer->meta_data()->setInt64(kKeyTime, 42);
    int64_t time = 0;
    EXPECT_TRUE(buffer->meta_data()->findInt64(kKeyTime, &time));
    EXPECT_EQ(42, time);
    buffer->release();  // free-standing: deletes itself
}

// 8 + 9 = 17 is one byte past the end. The abort happens in the child process of the death test,
// so the parent has nothing to free.
TEST(MediaBufferDeathTest, RangeOutsideTheBufferAborts) {
    EXPECT_DEATH(
        {
            MediaBuffer* buffer = new MediaBuffer(16);
            buffer->set_range(8, 9);
        },
        "outside a buffer of 16 bytes");
}

TEST(MediaBufferGroupTest, AcquireResetsAndReleaseReturns) {
    MediaBufferGroup group;
    group.add_buffer(new MediaBuffer(64));
    MediaBuffer* first = nullptr;
    ASSERT_EQ(OK, group.acquire_buffer(&first));
    first->set_range(0, 3);
    first->meta_data()->setInt64(kKeyTime, 9);
    first->release();

    MediaBuffer* again = nullptr;
    ASSERT_EQ(OK, group.acquire_buffer(&again));
    // With one buffer in the group the second acquire must return the same object, so the full
    // range and missing time show a reset, not a new buffer.
    EXPECT_EQ(first, again);
    EXPECT_EQ(64u, again->range_length());
    int64_t time;
    EXPECT_FALSE(again->meta_data()->findInt64(kKeyTime, &time));
    again->release();
}

TEST(MediaBufferGroupTest, AcquireWaitsUntilTheBufferIsReleased) {
    MediaBufferGroup group;
    group.add_buffer(new MediaBuffer(8));
    MediaBuffer* held = nullptr;
    ASSERT_EQ(OK, group.acquire_buffer(&held));

    std::atomic<bool> acquired{false};
    std::thread waiter([&] {
        MediaBuffer* next = nullptr;
        EXPECT_EQ(OK, group.acquire_buffer(&next));
        acquired = true;
        next->release();
    });
    // Gives the waiter time to block. A thread that starts late also leaves acquired false, so
    // slow machines cause no false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(acquired.load());
    held->release();
    // The waiter must finish its own release before the group goes out of scope.
    waiter.join();
    EXPECT_TRUE(acquired.load());
}

TEST(MediaBufferGroupTest, BufferHeldPastItsGroupIsFreedByItsRelease) {
    MediaBuffer* held = nullptr;
    {
        MediaBufferGroup group;
        group.add_buffer(new MediaBuffer(8));
        ASSERT_EQ(OK, group.acquire_buffer(&held));
    }
    held->release();  // must not touch the deleted group (checked under ASan)
}

TEST(MediaBufferGroupTest, EmptyGroupFailsInsteadOfWaitingForever) {
    MediaBufferGroup group;
    // Starts from a non-null value to show that a failed acquire writes null.
    MediaBuffer* buffer = reinterpret_cast<MediaBuffer*>(1);
    EXPECT_EQ(UNKNOWN_ERROR, group.acquire_buffer(&buffer));
    EXPECT_EQ(nullptr, buffer);
}

}  // namespace
