/*
 * Builds what the decoder tests feed in: a track format carrying the codec configuration, and a
 * source holding one timed access unit per step.
 */
#include "AacHarness.h"

#include "framework/MediaDefs.h"

using namespace android;

namespace kztest {

// The channel count is 2 whatever the configuration says. A key other than the two handled below
// gives a format without configuration.
sp<MetaData> aacTrackFormat(int32_t sampleRate, const std::vector<uint8_t>& config, ConfigKey key) {
    sp<MetaData> format = new MetaData;
    format->setCString(kKeyMimeType, MEDIA_MIMETYPE_AUDIO_AAC);
    format->setInt32(kKeySampleRate, sampleRate);
    format->setInt32(kKeyChannelCount, 2);
    if (key == ConfigKey::kEsds) {
        const std::vector<uint8_t> esds = esdsAround(config);
        format->setData(kKeyESDS, 0, esds.data(), esds.size());
    } else if (key == ConfigKey::kAacInfo) {
        format->setData(kKeyAacInfo, 0, config.data(), config.size());
    }
    return format;
}

sp<ScriptedSource> unitSource(const sp<MetaData>& format, const AacUnits& stream,
                              int64_t samplesPerUnit, int32_t timeRate) {
    sp<ScriptedSource> source = new ScriptedSource(format);
    for (size_t i = 0; i < stream.units.size(); ++i) {
        // Times come from the index, so rounding does not add up: at 1024 samples and 48000 Hz
        // unit 3 gets 64000, not 3 * 21333 = 63999.
        const int64_t timeUs = static_cast<int64_t>(i) * samplesPerUnit * 1000000 / timeRate;
        source->add(Step::timed(stream.units[i], timeUs));
    }
    return source;
}

}  // namespace kztest
