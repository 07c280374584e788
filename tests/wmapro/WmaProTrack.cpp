/*
 * Builds the track metadata and the byte buffers that tests feed to the decoder. The buffer
 * helpers return new vectors, so their results can be nested or joined freely.
 */
#include "WmaProTrack.h"

#include <algorithm>

using namespace android;

namespace wmaprotest {

sp<MetaData> makeFormat(const TrackFormat& track) {
    sp<MetaData> format = new MetaData;
    format->setCString(kKeyMimeType, "audio/x-ms-wma");
    if (track.withChannels) format->setInt32(kKeyChannelCount, track.channels);
    if (track.withSampleRate) format->setInt32(kKeySampleRate, track.sampleRate);
    if (track.withTrackCount) format->setInt32(kKeyWmvTrackCnt, track.trackCount);
    if (track.withFirstPos) format->setInt32(kKeyWma3FirstPos, track.firstPos);
    // Zero is still written as a stream number; only a negative value leaves the key out.
    if (track.streamNo >= 0) format->setInt32(kKeyWmaAudioStreamNo, track.streamNo);
    if (track.durationUs >= 0) format->setInt64(kKeyDuration, track.durationUs);
    return format;
}

std::vector<uint8_t> bytesFrom(uint8_t first, size_t n) {
    std::vector<uint8_t> out(n);
    // Values wrap past 255: first 250 with n 8 gives 250 to 255, then 0 and 1.
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(first + i);
    return out;
}

std::vector<uint8_t> lengthPrefixed(const std::vector<uint8_t>& bytes) {
    const uint32_t n = static_cast<uint32_t>(bytes.size());
    std::vector<uint8_t> out(4 + bytes.size());
    // Lowest byte first: 300 bytes give the prefix 2C 01 00 00.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(n >> (8 * i));
    std::copy(bytes.begin(), bytes.end(), out.begin() + 4);
    return out;
}

std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace wmaprotest
