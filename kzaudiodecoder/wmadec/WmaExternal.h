#pragma once

#include <cstdint>

namespace android {

// Bytes the wrapper's staging area holds: no staging step copies more.
constexpr uint32_t kWmaStagingCapacity = 20480;

// The record shared by WMADecoder, CPvWMA_Decoder and the stream layer. The
// decoder source owns it; each layer fills the fields it is responsible for.
struct tPVWMADecoderExternal {
    // Next unconsumed byte of the current input buffer and how many remain;
    // at initialisation they designate the decoder information.
    uint8_t* inputBuffer;
    uint32_t inputLength;
    // The wrapper's staging area and the bytes the last input step put there.
    uint8_t* stagingBuffer;
    uint32_t stagedLength;
    // Framing of the open payload: its length from the 4-byte prefix and the
    // bytes not yet staged (0: the next input byte starts a payload).
    uint32_t payloadLength;
    uint32_t payloadRemaining;
    // Most bytes staged in one step; lowered to the block size once a
    // payload holds more than one block.
    uint32_t chunkLength;
    uint16_t numChannels;
    uint32_t sampleRate;
    // Samples per channel of one WMA frame, the most one PCM pull asks for.
    uint32_t frameSamples;
    // Samples per channel the last decoding call produced.
    uint32_t samplesDecoded;
    // Where the PCM of the next decoding call goes.
    int16_t* outputBuffer;
    uint16_t blockAlign;
    // Time of the input buffer's first payload, for the core (inputTimed 0:
    // the buffer has none); the decoder source sets both for each buffer.
    int64_t inputTimeUs;
    uint8_t inputTimed;
    // Time the core gave the first sample of the last decoding call's PCM
    // (pcmTimed 0: it gave none).
    int64_t pcmTimeUs;
    uint8_t pcmTimed;
    // Set when blockAlign exceeds the staging capacity.
    uint16_t blockAlignTooLarge;
};

}  // namespace android
