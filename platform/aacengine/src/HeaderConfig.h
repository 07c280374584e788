#pragma once

// The framings a stream that was never configured may arrive in: an ADIF
// header in front of raw data blocks, or ADTS frames that each carry a
// header of their own. Each yields the AudioSpecificConfig that describes
// the same stream, so that configuration can go the one way it always goes.

#include <cstdint>

// Room for an AudioSpecificConfig made from a header: two bytes of fields
// and a program_config_element with the longest comment.
const int32_t kAacHeaderConfigCapacity = 512;

struct tAacAdtsHeader {
    int32_t headerBytes;  // 7, or 9 with a CRC
    int32_t frameBytes;   // the whole frame, header included
    int32_t rawDataBlocks;
    int32_t profile;
    int32_t samplingIndex;
    int32_t channelConfiguration;
};

// Reads the ADTS header at `data`; false when there is none (no syncword,
// a layer other than 0, or a frame shorter than its header).
bool aacReadAdtsHeader(const uint8_t* data, int32_t length, tAacAdtsHeader* header);

// Offset of the first ADTS frame in `data`, or -1. A frame is taken only when
// its header is valid and, where the bytes reach that far, the next frame
// starts with a syncword, so that a stray 0xFFF in other data is passed over.
int32_t aacFindAdtsFrame(const uint8_t* data, int32_t length, tAacAdtsHeader* header);

// The two-byte AudioSpecificConfig of an ADTS stream. False for channel
// configuration 0, whose layout ADTS leaves to the raw data.
bool aacAdtsToConfig(const tAacAdtsHeader* header, uint8_t* config, int32_t* configBytes);

// Reads the ADIF header at `data` and writes the AudioSpecificConfig of its
// first program_config_element to `config` (kAacHeaderConfigCapacity bytes).
// Returns the bytes of the header (the raw data blocks follow), or 0 when
// `data` holds no whole ADIF header.
int32_t aacAdifToConfig(const uint8_t* data, int32_t length, uint8_t* config, int32_t* configBytes);
