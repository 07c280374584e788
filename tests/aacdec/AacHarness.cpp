#include "AacHarness.h"

#include "KzAudioDecoder.h"
#include "framework/MediaDefs.h"

using namespace android;

namespace kztest {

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
        const int64_t timeUs = static_cast<int64_t>(i) * samplesPerUnit * 1000000 / timeRate;
        source->add(Step::timed(stream.units[i], timeUs));
    }
    return source;
}

sp<MediaSource> aacDecoder(const sp<MediaSource>& source) {
    return CreateKzAudioDecoder(source, "AAC");
}

ReadResult readOnce(const sp<MediaSource>& decoder, const MediaSource::ReadOptions* options) {
    ReadResult result;
    MediaBuffer* buffer = nullptr;
    result.status = decoder->read(&buffer, options);
    if (result.status != OK) return result;
    const int16_t* samples = reinterpret_cast<const int16_t*>(
        static_cast<const uint8_t*>(buffer->data()) + buffer->range_offset());
    result.pcm.assign(samples, samples + buffer->range_length() / 2);
    buffer->meta_data()->findInt64(kKeyTime, &result.timeUs);
    buffer->release();
    return result;
}

std::vector<int16_t> decodeToEnd(const sp<MediaSource>& decoder, size_t* outputs) {
    std::vector<int16_t> pcm;
    size_t count = 0;
    for (;;) {
        ReadResult r = readOnce(decoder);
        if (r.status == INFO_FORMAT_CHANGED) continue;
        if (r.status != OK) break;
        pcm.insert(pcm.end(), r.pcm.begin(), r.pcm.end());
        ++count;
    }
    if (outputs) *outputs = count;
    return pcm;
}

}  // namespace kztest
