#pragma once

// The AAC engine's caller contract: one record shared by caller and engine,
// one opaque state block per stream that the caller allocates, and the entry
// points below. Every entry point returns 0 on success and a non-zero status
// otherwise; callers test for 0 only.

#include <cstdint>

// Status values of the entry points.
enum : int32_t {
    AAC_ENGINE_SUCCESS = 0,
    // The configuration or the frame cannot be decoded.
    AAC_ENGINE_INVALID = 10,
    // Decoding ran past inputLength.
    AAC_ENGINE_INCOMPLETE = 20,
    // ADTS resynchronisation: a stream that was never configured holds
    // neither an ADIF header nor an ADTS frame, or an ADTS stream no frame.
    AAC_ENGINE_RESYNC = 30,
    // A noise-substitution or intensity-stereo step failed.
    AAC_ENGINE_TOOL_FAILED = 100,
    // An element the frame entry does not take (coupling channel, or LFE
    // given to the one- and two-channel entry).
    AAC_ENGINE_UNSUPPORTED_ELEMENT = -1,
};

// Shared by caller and engine, one per stream, owned by the caller.
struct tAacDecoderExternal {
    // in: the AudioSpecificConfig for configuration, an access unit for frames.
    const uint8_t* inputBuffer;
    // in: valid bytes at inputBuffer.
    int32_t inputLength;
    // in: where the frame's interleaved PCM is written.
    int16_t* outputBuffer;
    // in: where the second half of an upsampled frame goes; callers set it
    // 2048 samples after outputBuffer so an upsampled frame is one run.
    int16_t* outputBufferPlus;
    // out: 1, or 2 when SBR doubles the output rate.
    int32_t upsamplingFactor;
    // in and out: SBR and PS decoding allowed.
    bool aacPlusEnabled;
    // in: channels of the output interleave (2).
    int32_t outputChannels;
    // in and out: decoding starts at bit inputUsedBytes * 8 + inputUsedBits;
    // on return, the position after what was consumed.
    int32_t inputUsedBytes;
    int32_t inputUsedBits;
    // out: sampling rate of the PCM output in Hz.
    int32_t outputSampleRate;
    // out: bits per second of the last frame.
    int32_t bitRate;
    // out: 2 after configuration, then the channels the stream carries.
    int32_t streamChannels;
    // out: samples per channel of one core frame (1024).
    int32_t frameLength;
    // out: object type of the core coder (2 or 4).
    int32_t audioObjectType;
    // out: 2 or 4 without SBR, 5 with SBR, 29 with PS.
    int32_t extendedObjectType;
    // out: the configuration announces three or more channels; every frame
    // then goes to PVMP4AudioDecodeFrameSixChannel.
    bool multichannelStream;
};

extern "C" {

// Size in bytes of the state block the caller allocates for one stream.
uint32_t PVMP4AudioDecoderGetMemRequirements(void);

// Clears the state block and prepares it for a new stream. On this desktop
// the block must be fresh from the allocator or released
// (kzAacEngineReleaseState, aacengine/AacEngineRelease.h): what a configured
// block holds outside itself is not looked at here.
int32_t PVMP4AudioDecoderInitLibrary(tAacDecoderExternal* ext, void* state);

// Parses the AudioSpecificConfig at inputBuffer and configures the stream.
int32_t PVMP4AudioDecoderConfig(tAacDecoderExternal* ext, void* state);

// Decodes one raw_data_block of a one- or two-channel stream.
int32_t PVMP4AudioDecodeFrame(tAacDecoderExternal* ext, void* state);

// Decodes one raw_data_block of a multichannel stream into two channels, the
// front centre mixed at half level into the front pair.
int32_t PVMP4AudioDecodeFrameSixChannel(tAacDecoderExternal* ext, void* state);

// Clears the inter-frame history for a seek; the configuration stays.
void PVMP4AudioDecoderResetBuffer(void* state);

// Turns SBR off for the rest of the stream and returns to the core rate.
void PVMP4AudioDecoderDisableAacPlus(tAacDecoderExternal* ext, void* state);

}  // extern "C"
