#pragma once

#include <cstdint>

#include "AscParser.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

// The engine's state block, laid out in the caller's memory. The codec
// objects it points to live outside the block; PVMP4AudioDecoderReleaseLibrary
// frees them.
struct tDec_Int_File {
    tAacStreamConfig config;
    bool configured;
    // SBR and PS decoding allowed; cleared for good once turned off.
    bool aacPlusEnabled;
    // The next decoded frame is the first after configuration or reset.
    bool awaitingFirstFrame;
    uint32_t frameCounter;

    // The configuration's own bytes, kept to open the codec anew on reset,
    // and the bit where it starts in them; the bit positions in `config`
    // count from the first of these bytes.
    uint8_t* configBytes;
    int64_t configStartBit;

    AVCodecContext* codec;
    AVPacket* packet;
    // Two frames: the one being handed out and the one decoded ahead of it
    // to learn where the current access unit ends.
    AVFrame* frames[2];
    int32_t currentFrame;
    // The frame decoded ahead belongs to the access unit that starts at
    // aheadStart with aheadRemaining bytes left in the caller's buffer.
    bool aheadHeld;
    const uint8_t* aheadStart;
    int32_t aheadRemaining;
    uint8_t aheadPrefix[8];
};

inline tDec_Int_File* engineState(void* state) { return static_cast<tDec_Int_File*>(state); }
