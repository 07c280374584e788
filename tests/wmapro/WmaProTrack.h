#pragma once

#include <cstdint>
#include <vector>

#include "framework/MetaData.h"

// Track formats and buffers as a host serves a WMA Pro track.
namespace wmaprotest {

struct TrackFormat {
    int32_t channels = 2;
    int32_t sampleRate = 44100;
    int32_t trackCount = 1;  // 2: the file has video
    int32_t firstPos = 36;
    int32_t streamNo = -1;     // -1: key absent
    int64_t durationUs = -1;   // -1: key absent
    bool withChannels = true;  // the keys the constructor CHECKs
    bool withSampleRate = true;
    bool withTrackCount = true;
    bool withFirstPos = true;
};

android::sp<android::MetaData> makeFormat(const TrackFormat& track);

// n bytes counting up from `first`.
std::vector<uint8_t> bytesFrom(uint8_t first, size_t n);
// [L][bytes], L little-endian.
std::vector<uint8_t> lengthPrefixed(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b);

}  // namespace wmaprotest
