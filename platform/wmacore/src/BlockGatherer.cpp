/*
 * Tracks how much of a caller-owned area is in use: chunks are appended at the end and whole
 * blocks leave from the front. gathererInit must come before the other calls.
 */
#include "BlockGatherer.h"

#include <string.h>

void gathererInit(BlockGatherer* gatherer, uint8_t* area, uint32_t blockSize) {
    gatherer->area = area;
    gatherer->blockSize = blockSize;
    gatherer->capacity = blockSize + kGatherCarryBytes;
    gathererClear(gatherer);
}

uint32_t gathererAdd(BlockGatherer* gatherer, const uint8_t* data, uint32_t length, bool newBlock) {
    if (newBlock) {
        gatherer->filled = 0;
        gatherer->open = true;
    }
    if (!gatherer->open) return length;
    const uint32_t room = gatherer->capacity - gatherer->filled;
    const uint32_t taken = length < room ? length : room;
    if (taken > 0) memcpy(gatherer->area + gatherer->filled, data, taken);
    gatherer->filled += taken;
    return length - taken;
}

// Call only when gathererHasBlock holds, as the unsigned subtraction relies on it. With blockSize
// 100 and filled 130, the last 30 bytes move to the front.
void gathererConsumeBlock(BlockGatherer* gatherer) {
    const uint32_t rest = gatherer->filled - gatherer->blockSize;
    if (rest > 0) memmove(gatherer->area, gatherer->area + gatherer->blockSize, rest);
    gatherer->filled = rest;
}

void gathererClear(BlockGatherer* gatherer) {
    gatherer->filled = 0;
    gatherer->open = false;
}
