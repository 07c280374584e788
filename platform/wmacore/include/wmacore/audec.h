#pragma once

// WMA core decoder: turns Windows Media Audio version 1 and 2 blocks into
// interleaved signed 16-bit PCM.
//
// Calling order: audecNew, audecInit, then audecInput / audecDecode /
// audecGetPCM driven by the state the core reports through its state pointer,
// audecReset before decoding from a new position, audecDelete at the end.
//
//   state 1 (needs input)  -> audecInput  -> state 2
//   state 2 (can decode)   -> audecDecode -> 3 (PCM ready), 1 (needs input),
//                                            2 (decode again), 0 (ended)
//   state 3 (PCM ready)    -> audecGetPCM -> 3 (more PCM pending), 2 (drained)
//   state 0 (ended)        -> nothing more comes until audecReset
//
// Input is gathered into whole blocks of nBlockAlign bytes: a chunk passed
// with the new-block flag starts a block, later chunks continue it, and bytes
// of a chunk past the end of a block start the next one. A block left
// incomplete when a new one starts, or when input ends, is dropped; so is a
// continuation that no new-block chunk opened. At most nBlockAlign + 20480
// bytes are held from the start of the open block; a chunk's bytes beyond
// that are dropped.
//
// After the end-of-input flag the core hands out what it still holds and then
// reports state 0 and status 5; further bytes are refused (kAudecErrBadState)
// until audecReset.
//
// A damaged block makes audecDecode answer kAudecErrBrokenBlock; the block is
// dropped, the state is 1 (or 2 when a further whole block is already held)
// and decoding goes on with the next block.

#include <stdint.h>

extern "C" {

// The compressed stream, as the decoder information describes it.
struct WMAFormat {
    uint16_t wFormatTag;           // 0x0160 version 1, 0x0161 version 2
    uint16_t nChannels;            // 1 or 2
    uint32_t nSamplesPerSec;       // 1 to 48000 Hz
    uint32_t nAvgBytesPerSec;      // the bit rate is 8 times this
    uint16_t nBlockAlign;          // bytes per block, not 0
    uint16_t nValidBitsPerSample;  // 16
    uint32_t nChannelMask;         // speaker mask: 4 for mono, 3 for stereo
    uint16_t wEncodeOpt;           // encoder options of the codec bytes
};

// Kinds of sample data in PCMFormat::sampleKind.
constexpr uint32_t kPcmSampleInteger = 0;

// The PCM asked for: it must repeat the stream's rate, channels and mask,
// 16 valid bits in 2-byte containers of integer samples.
struct PCMFormat {
    uint32_t nSamplesPerSec;
    uint32_t nChannels;
    uint32_t nChannelMask;
    uint32_t nValidBitsPerSample;
    uint32_t cbPCMContainerSize;  // bytes per sample
    uint32_t sampleKind;          // kPcmSampleInteger
};

// Player options. No option (rate change, channel fold-down) is offered:
// nPlayerOpt must be 0.
struct PlayerInfo {
    uint16_t nPlayerOpt;
};

// The core's state, written through the state pointer of each call.
typedef uint32_t AudecState;
constexpr AudecState kAudecStateDone = 0;    // nothing more can come
constexpr AudecState kAudecStateInput = 1;   // more input is needed
constexpr AudecState kAudecStateDecode = 2;  // audecDecode can go on
constexpr AudecState kAudecStatePCM = 3;     // PCM is ready for audecGetPCM

// Statuses: 0 and 5 are successes, negative values errors.
typedef int32_t AudecStatus;
constexpr AudecStatus kAudecOk = 0;
constexpr AudecStatus kAudecEndOfStream = 5;  // all input decoded and handed out
constexpr AudecStatus kAudecErrInvalidArg = -1;
constexpr AudecStatus kAudecErrUnsupported = -2;  // format or options refused
constexpr AudecStatus kAudecErrOutOfMemory = -3;
constexpr AudecStatus kAudecErrCodec = -4;        // the codec could not be set up or run
constexpr AudecStatus kAudecErrBrokenBlock = -5;  // a block that does not decode
constexpr AudecStatus kAudecErrBadState = -6;     // call out of order or before init

struct AudecInstance;

// Creates an instance in memory of the core's own: memory must be null and
// memorySize 0 (a caller's area is not taken). Null on failure.
AudecInstance* audecNew(void* memory, int32_t memorySize);

// Checks the formats and sets up the codec. Writes kAudecStateInput.
// playerInfo may be null (no options). context is not used by this core.
AudecStatus audecInit(AudecInstance* instance, const WMAFormat* wmaFormat,
                      const PCMFormat* pcmFormat, const PlayerInfo* playerInfo, AudecState* state,
                      void* context);

// Takes a chunk of input (copied; the caller may reuse its buffer at once).
// newBlock starts a block; noMoreInput says that the input has ended (bytes
// passed with it are ignored). With hasTimeStamp set, timeStamp (100 ns
// units) is the time of the first sample of the block this chunk starts.
AudecStatus audecInput(AudecInstance* instance, const uint8_t* data, uint32_t length,
                       int32_t newBlock, int32_t noMoreInput, int32_t hasTimeStamp,
                       int64_t timeStamp, AudecState* state, void* context);

// Decodes the gathered block, or takes the next frame the codec holds.
// samplesReady (may be null) receives the samples per channel ready to pull.
AudecStatus audecDecode(AudecInstance* instance, uint32_t* samplesReady, AudecState* state,
                        void* context);

// Writes at most min(request, capacity) samples per channel, interleaved
// signed 16-bit, to destination. samplesReturned receives the samples per
// channel written, bytesWritten (may be null) the bytes, timeStamp (may be
// null) the time of the first sample written in 100 ns units, or -1 when
// the input carried no time stamps.
AudecStatus audecGetPCM(AudecInstance* instance, uint32_t request, uint32_t* samplesReturned,
                        void* destination, uint32_t capacity, uint32_t* bytesWritten,
                        int64_t* timeStamp, AudecState* state);

// Drops everything held of the stream (gathered bytes, pending PCM, the
// codec's history) so that decoding restarts with the next input block.
AudecStatus audecReset(AudecInstance* instance);

// Releases the instance and everything it holds; null is ignored.
AudecStatus audecDelete(AudecInstance* instance);

}  // extern "C"
