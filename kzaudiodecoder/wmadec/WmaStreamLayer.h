#pragma once

#include <cstdint>

#include "wmacore/audec.h"
#include "wmadec/WmaExternal.h"

namespace android {

// Results of the WMAFile operations.
enum : uint32_t {
    kWmaFileOk = 0,
    kWmaFileFailed = 1,       // refused decoder information, no memory, a core error
    kWmaFileBadArgument = 2,  // no record, no core instance, or a record not ready
    kWmaFileCoreDone = 6,     // the core has nothing more to give
};

// Layer states (parse_state).
enum : uint32_t {
    kWmaParseCreated = 1,
    kWmaParseDecoding = 6,
    kWmaParseCoreFailed = 7,
};

// The core's value for "no time stamp".
constexpr int64_t kWmaNoTime = -1;

// The stream layer's record: the stream's format from the decoder
// information, the layer state and the core decoder instance it owns.
struct tWMAFileHdrStateInternal {
    uint16_t wFormatTag;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint32_t nBlockAlign;
    uint16_t nChannels;
    uint16_t wEncodeOpt;
    uint16_t nValidBitsPerSample;
    uint32_t nChannelMask;
    uint32_t parse_state;
    AudecInstance* audecHandle;
    AudecState audecState;
    // The core's time of the first sample the last PCM pull returned, in
    // 100 ns ticks; kWmaNoTime when it gave none.
    int64_t pcmTimeStamp = kWmaNoTime;
};

// Closes whatever the handle holds and stores a new record in it.
uint32_t WMAFileDecodeCreate(tWMAFileHdrStateInternal** handle);

// Reads the decoder information that inputBuffer/inputLength of ext
// designate and readies the core for PCM at the stream's own format, which
// it also writes to pcm. A refusal by the core returns the core's negative
// status.
int32_t WMAFileDecodeInitEx(tWMAFileHdrStateInternal* record, PCMFormat* pcm,
                            tPVWMADecoderExternal* ext);

// Parses a decoder-information record (WAVEFORMATEX and codec bytes).
uint32_t wma_LoadDecInf(tWMAFileHdrStateInternal* record, const uint8_t* info, uint32_t length);

// The PCM format that keeps the stream's rate, channels and speaker mask.
void WMAFormat2PCMFormat(const WMAFormat* wma, PCMFormat* pcm);

// One step of the core's input / decode cycle, driven by audecState.
uint32_t WMAFileDecodeData(tWMAFileHdrStateInternal* record, tPVWMADecoderExternal* ext);

// Pulls at most maxSamples samples per channel of interleaved PCM into
// destination; returns the samples per channel written.
uint32_t WMAFileGetPCM(tWMAFileHdrStateInternal* record, int16_t* destination, uint32_t maxSamples);

// Drops what the core holds of the stream, for a seek.
uint32_t WMAFileReset(tWMAFileHdrStateInternal* record);

// Releases the core instance and the record and empties the handle.
uint32_t WMAFileDecodeClose(tWMAFileHdrStateInternal** handle);

}  // namespace android
