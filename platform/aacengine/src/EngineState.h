#pragma once

#include <cstdint>

#include "AscParser.h"
#include "aacengine/AacDecoderExternal.h"

struct AVBufferRef;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

// How access units arrive: raw after PVMP4AudioDecoderConfig, or in the
// framing found by the frame entry on a stream that was never configured.
enum tAacFraming : int32_t {
    AAC_FRAMING_RAW = 0,
    AAC_FRAMING_ADIF = 1,
    AAC_FRAMING_ADTS = 2,
};

// The engine's state block, laid out in the caller's memory. The codec
// objects it points to live outside the block; kzAacEngineReleaseState
// frees them.
struct tDec_Int_File {
    tAacStreamConfig config;
    bool configured;
    tAacFraming framing;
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
    // The bytes handed to the codec, copied with zeroed padding behind them;
    // the packet refers to it, so the codec takes a reference and no copy.
    // Reused while no one else holds it, grown when a unit is larger.
    AVBufferRef* unitBuffer;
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

// Configures a stream that was never configured from the ADIF header at the
// record's read position, or else from the first ADTS frame found there, and
// moves the read position to the first raw data block (ADIF) or to that
// frame (ADTS). 0, 30 when there is neither, or the configuration's status.
int32_t aacEngineConfigureFromHeader(tAacDecoderExternal* ext, tDec_Int_File* s);
