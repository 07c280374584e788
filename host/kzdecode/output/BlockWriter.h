#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace kzdecode {

// Writes blocks of bytes to a descriptor on a thread of its own, in the
// order they are handed over, so that the decode goes on while the kernel
// copies the last block into the page cache or a pipe. The blocks are a
// ring allocated once: the one being filled, and those waiting to be
// written; handing one over waits only while every other is still queued.
// The thread starts with the first block handed over and blocks every
// signal, so that signals keep reaching the threads that decode. After a
// write fails, nothing more is written.
class BlockWriter {
public:
    static constexpr size_t kBlockBytes = 1 << 20;
    static constexpr size_t kBlocks = 4;

    // Writes at the offsets given to a regular file (pwrite), in order to
    // anything else. With `writeBack`, a file's blocks are handed on to the
    // disk as they are written (see writeBlock).
    BlockWriter(int fd, bool seekable, bool writeBack);
    // Waits for what was handed over.
    ~BlockWriter();

    // The block to fill, kBlockBytes long.
    uint8_t* block() { return mBlocks[mHanded % kBlocks].get(); }
    // Queues the first `bytes` of block() to be written at `offset` (a
    // stream writes on where it stands), and gives the next block to fill.
    void handOver(int64_t offset, size_t bytes);
    // Waits until every block handed over is written, and ends the thread.
    void drain();
    // The errno of the first write that failed, 0 while none has.
    int failure() const { return mFailure.load(); }

private:
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    struct Pending {
        int64_t offset = 0;
        size_t bytes = 0;
    };

    // False when the system gives no thread.
    bool start();
    void writeQueued();
    void writeBlock(size_t slot, const Pending& pending);
    // 0, or the errno that stopped the write.
    int writeOut(int64_t offset, const uint8_t* bytes, size_t count);

    const int mFd;
    const bool mSeekable;
    const bool mWriteBack;
    std::unique_ptr<uint8_t[]> mBlocks[kBlocks];
    Pending mPending[kBlocks];
    // Blocks handed over and blocks written, since the start: block n is
    // mBlocks[n % kBlocks].
    uint64_t mHanded = 0;
    uint64_t mWritten = 0;
    bool mStopping = false;
    std::atomic<int> mFailure{0};
    std::mutex mLock;
    std::condition_variable mChanged;
    std::thread mThread;
};

}  // namespace kzdecode
