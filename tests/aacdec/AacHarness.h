#pragma once

#include <cstdint>
#include <vector>

#include "AdtsStreams.h"
#include "DecoderHarness.h"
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

}  // namespace kztest
