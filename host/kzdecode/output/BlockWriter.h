#pragma once

#include <atomic>
#include <chrono>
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
//
// A pipe or FIFO whose reader stops reading would hold a write, and with it
// the decode, for as long as the reader pleases, deaf to a stop: its writes
// wait for room in short steps that look at the stop request, and once a
// stop is asked they wait no longer than kStopGraceMs in all, enough for a
// reader that reads to take what was decoded.
class BlockWriter {
public:
    static constexpr size_t kBlockBytes = 1 << 20;
    static constexpr size_t kBlocks = 4;
    // How long a stream's wait for room goes before it asks again whether
    // to stop, and how long it waits in all once a stop is asked.
    static constexpr int kStopPollMs = 50;
    static constexpr int kStopGraceMs = 200;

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
    // Writes `count` bytes now, on the caller's thread, ahead of every block
    // handed over: a stream's header. 0, or what failure() would give.
    int writeNow(const uint8_t* bytes, size_t count);
    // Waits until every block handed over is written, ends the thread and
    // lets go of the writer's own descriptor of a pipe.
    void drain();
    // The errno of the first write that failed, EINTR when a stop cut a
    // stream short (its reader did not take the audio in the time a stop
    // leaves it), 0 while none has.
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
    // Waits until the stream `fd` has room; false when a stop leaves it no
    // more time.
    bool awaitRoom(int fd);

    const int mFd;
    const bool mSeekable;
    const bool mWriteBack;
    // A pipe or FIFO, and the writer's own description of it that does not
    // block (-1 when the system gives none): its writes take what room
    // there is and wait for more in awaitRoom().
    const bool mPipe;
    int mOwnFd;
    // When the writer's waits first saw a stop asked; unset until then.
    std::chrono::steady_clock::time_point mStopSeen;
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
