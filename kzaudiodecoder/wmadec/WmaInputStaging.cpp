#include "wmadec/WmaInputStaging.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/LittleEndian.h"

namespace android {

namespace {

constexpr uint32_t kPayloadPrefixBytes = 4;

void consume(tPVWMADecoderExternal* ext, uint32_t n) {
    ext->inputBuffer += n;
    ext->inputLength -= n;
}

// Position of the next payload byte inside its block. Blocks count from the
// payload's start, so a payload split over input buffers still reaches the
// core in whole blocks.
uint32_t offsetInBlock(const tPVWMADecoderExternal* ext) {
    const uint32_t offset = ext->payloadLength - ext->payloadRemaining;
    return ext->blockAlign != 0 ? offset % ext->blockAlign : offset;
}

// Payload bytes from the next one to the end of its block.
uint32_t restOfBlock(const tPVWMADecoderExternal* ext) {
    if (ext->blockAlign == 0) return ext->payloadRemaining;
    return std::min<uint32_t>(ext->payloadRemaining, ext->blockAlign - offsetInBlock(ext));
}

}  // namespace

uint32_t WMADataGetInput(tPVWMADecoderExternal* ext) {
    if (ext->inputLength == 0) {
        printf("---->no data");
        return kWmaInputNoData;
    }

    if (ext->payloadRemaining == 0) {
        if (ext->inputLength < kPayloadPrefixBytes) {
            // Too short to hold a length: nothing here can be decoded.
            ext->stagedLength = 0;
            consume(ext, ext->inputLength);
            return kWmaInputDiscarded;
        }
        const uint32_t length = android::readLe32(ext->inputBuffer);
        consume(ext, kPayloadPrefixBytes);
        ext->payloadLength = length;
        ext->payloadRemaining = length;
        // A payload of several blocks reaches the core block by block; the
        // lowered chunk stays for the rest of the stream.
        if (ext->blockAlign != 0 && length > ext->blockAlign) {
            ext->chunkLength = std::min<uint32_t>(ext->blockAlign, kWmaStagingCapacity);
        }
    }

    const bool startsBlock = offsetInBlock(ext) == 0;
    const uint32_t n =
        std::min({ext->inputLength, restOfBlock(ext), ext->chunkLength, kWmaStagingCapacity});
    memcpy(ext->stagingBuffer, ext->inputBuffer, n);
    ext->stagedLength = n;
    consume(ext, n);
    ext->payloadRemaining -= n;
    // No payload ends in the buffer that holds the next one's start, so bytes
    // past the payload's end are not a payload: its length was wrong, and
    // the next input buffer starts afresh.
    if (ext->payloadRemaining == 0) consume(ext, ext->inputLength);
    if (n == 0) return kWmaInputDiscarded;
    return startsBlock ? kWmaInputNewBlock : kWmaInputContinues;
}

void WMADataResetFraming(tPVWMADecoderExternal* ext) {
    ext->stagedLength = 0;
    ext->payloadLength = 0;
    ext->payloadRemaining = 0;
}

void WMADataSkipRestOfBlock(tPVWMADecoderExternal* ext) {
    if (offsetInBlock(ext) == 0) return;
    const uint32_t n = std::min(ext->inputLength, restOfBlock(ext));
    consume(ext, n);
    ext->payloadRemaining -= n;
}

}  // namespace android
