#pragma once

#include <cstdint>

#include "wmadec/WmaExternal.h"

namespace android {

// Answers of WMADataGetInput.
enum : uint32_t {
    kWmaInputContinues = 0,         // the staged bytes continue the core's open block
    kWmaInputNewBlock = 3,          // the staged bytes begin a block
    kWmaInputNoData = 0x80040005u,  // the input is used up; nothing was staged
    // Nothing was staged: an empty payload was passed over, or bytes too few
    // to hold a payload's 4-byte length were dropped.
    kWmaInputDiscarded = 0x80040006u,
};

// Stages the next chunk of the current input buffer into the staging area:
// opens a payload at its 4-byte little-endian length, then copies at most
// one chunk, never past the payload, the current block or the input. Bytes
// of an input buffer beyond its payload's end are dropped.
uint32_t WMADataGetInput(tPVWMADecoderExternal* ext);

// Forgets the open payload, for a seek: nothing is staged, and the next
// input byte starts a payload at its 4-byte length. The chunk length, once
// lowered to the block size, stays.
void WMADataResetFraming(tPVWMADecoderExternal* ext);

// Drops what the current input buffer still holds of the open payload's
// current block, so that the next staging step starts a block (or a new
// payload). Used to move on after the core failed on a block.
void WMADataSkipRestOfBlock(tPVWMADecoderExternal* ext);

}  // namespace android
