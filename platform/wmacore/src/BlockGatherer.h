#pragma once

// Gathers staged chunks into whole blocks of a fixed size.

#include <stdint.h>

// Bytes kept beyond the start of the open block: room for one staged chunk
// of the largest size a caller stages, so that a chunk never overflows.
constexpr uint32_t kGatherCarryBytes = 20480;

// The area holds `filled` bytes; the first blockSize of them are the next
// block once filled reaches blockSize. Bytes past the block are the start
// of the following block.
struct BlockGatherer {
    uint8_t* area;      // capacity bytes, owned elsewhere
    uint32_t capacity;  // blockSize + kGatherCarryBytes
    uint32_t blockSize;
    uint32_t filled;
    bool open;  // the gathered bytes belong to a block that a new-block chunk started
};

void gathererInit(BlockGatherer* gatherer, uint8_t* area, uint32_t blockSize);

// Takes a chunk: a new block discards an unfinished one; a continuation
// without an open block is dropped, as its block's start is unknown.
// Returns the bytes of the chunk that were dropped.
uint32_t gathererAdd(BlockGatherer* gatherer, const uint8_t* data, uint32_t length, bool newBlock);

inline bool gathererHasBlock(const BlockGatherer* gatherer) {
    return gatherer->filled >= gatherer->blockSize;
}

// Removes the block at the start of the area; what followed it moves up.
void gathererConsumeBlock(BlockGatherer* gatherer);

// Forgets everything gathered; the next chunk must start a block.
void gathererClear(BlockGatherer* gatherer);
