#pragma once

#include <cstdint>

#include "WmaProHeader.h"
#include "WmaProPcmConverter.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

// One open WMA Pro stream: the codec state and the conversion of its output
// to at most two 16-bit channels. The library hands a pointer to it out as
// the handle.
class WmaProSession {
public:
    // Opens the codec for the described stream. Null when the description
    // is not WMA Pro or the codec refuses it.
    static WmaProSession* open(const tWmaProHeader& header);
    ~WmaProSession();

    // Decodes the whole packets of one payload into pcm, at most
    // capacityBytes; returns the bytes written.
    int32_t decode(const uint8_t* payload, int32_t length, int16_t* pcm, int32_t capacityBytes);

    // Channels of the PCM decode writes (1 or 2).
    int32_t outputChannels() const;

private:
    WmaProSession() = default;
    WmaProSession(const WmaProSession&) = delete;
    WmaProSession& operator=(const WmaProSession&) = delete;

    // Decodes one packet and writes its PCM at out, at most roomBytes;
    // returns the bytes written.
    int32_t decodePacket(const uint8_t* packet, uint8_t* out, int32_t roomBytes);
    // Writes the PCM of the frame just received; returns the bytes written.
    int32_t convertFrame(uint8_t* out, int32_t roomBytes);

    AVCodecContext* mCodec = nullptr;
    AVPacket* mPacket = nullptr;
    AVFrame* mFrame = nullptr;
    WmaProPcmConverter mConverter;
    int32_t mBlockAlign = 0;
    // The sequence number the next packet carries when it follows the last
    // one; -1 before the first packet.
    int32_t mNextSequence = -1;
};
