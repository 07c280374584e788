#pragma once

// Building blocks of the engine's frame entries, for frame paths built on
// top of the engine: decode one access unit into channel planes, find a
// channel by its position, and write 16-bit pairs to the caller's output.

#include <cstdint>

#include "aacengine/AacDecoderExternal.h"

// Sample pairs of the longest output frame (1024 core samples, doubled by SBR).
const int32_t kAacMaxFramePairs = 2048;

enum tAacChannelPosition : int32_t {
    AAC_CHANNEL_FRONT_LEFT = 0,
    AAC_CHANNEL_FRONT_RIGHT = 1,
    AAC_CHANNEL_FRONT_CENTRE = 2,
    AAC_CHANNEL_LFE = 3,
    AAC_CHANNEL_OTHER = 4,
};

// One decoded access unit; valid until the next call on the same state.
struct tAacDecodedUnit {
    int32_t channels;
    // Samples per channel, at most kAacMaxFramePairs.
    int32_t samples;
    // One plane of `samples` floats per channel, full scale at 1.0.
    const float* const* planes;
    // The unit was the first after configuration or reset; the record's
    // first-frame fields have been written.
    bool firstFrame;
    // The decoder's channel layout, for aacEngineChannelPosition.
    const void* layout;
};

// Decodes the access unit at the record's read position, moves
// inputUsedBytes to its end, writes bitRate and, on the first frame after
// configuration or reset, the record's rate, factor, channel and object type
// fields (streamChannels: the decoded channels). 0, or the status of the
// frame entries.
int32_t aacEngineDecodeUnit(tAacDecoderExternal* ext, void* state, tAacDecodedUnit* unit);

// Where channel `channel` of the unit sits.
tAacChannelPosition aacEngineChannelPosition(const tAacDecodedUnit* unit, int32_t channel);

// Index of the first channel at `position`, or -1.
int32_t aacEngineFindChannel(const tAacDecodedUnit* unit, tAacChannelPosition position);

// Converts full-scale floats to 16-bit samples: rounded to nearest (ties to
// even) and clipped, the rule an ffmpeg decode applies.
void aacEngineToPcm16(const float* in, int16_t* out, int32_t count);

// Writes the frame the record announces, 1024 x upsamplingFactor pairs: the
// first 1024 at outputBuffer, the rest at outputBufferPlus. Pairs beyond
// `count` are silence; samples beyond the announced length are dropped.
void aacEngineWritePairs(const tAacDecoderExternal* ext, const int16_t* left, const int16_t* right,
                         int32_t count);

// The same from full-scale float planes, converted as aacEngineToPcm16 does
// and interleaved in the same pass. left and right may be one plane.
void aacEngineWriteFloatPairs(const tAacDecoderExternal* ext, const float* left, const float* right,
                              int32_t count);
