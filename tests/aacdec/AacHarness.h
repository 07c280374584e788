#pragma once

#include <cstdint>
#include <vector>

#include "AdtsStreams.h"
#include "ScriptedSource.h"
#include "framework/MediaSource.h"

namespace kztest {

// Where a track carries its AudioSpecificConfig.
enum class ConfigKey { kEsds, kAacInfo, kNone };

android::sp<android::MetaData> aacTrackFormat(int32_t sampleRate,
                                              const std::vector<uint8_t>& config,
                                              ConfigKey key = ConfigKey::kEsds);

// A source playing each unit as one buffer, stamped at its place in a
// stream of `samplesPerUnit` samples per unit from time 0.
android::sp<ScriptedSource> unitSource(const android::sp<android::MetaData>& format,
                                       const AacUnits& stream, int64_t samplesPerUnit,
                                       int32_t timeRate);

// An "AAC" decoder from the factory.
android::sp<android::MediaSource> aacDecoder(const android::sp<android::MediaSource>& source);

// The outcome of one read: the status and, on OK, a copy of the output.
struct ReadResult {
    android::status_t status = android::OK;
    std::vector<int16_t> pcm;
    int64_t timeUs = -1;
};

ReadResult readOnce(const android::sp<android::MediaSource>& decoder,
                    const android::MediaSource::ReadOptions* options = nullptr);

// Reads until the stream ends; format changes are passed over. The PCM of
// every output is appended.
std::vector<int16_t> decodeToEnd(const android::sp<android::MediaSource>& decoder,
                                 size_t* outputs = nullptr);

}  // namespace kztest
