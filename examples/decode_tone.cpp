// Drives the plugin as a device's media framework does: loads it, asks its
// factory for the WAV decoder over a track, starts it, reads to the end
// (taking up a new output format when told to), seeks once and stops.
//   decode_tone /path/to/libkz_audio.so
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "KzAudioDecoder.h"
#include "KzAudioDecoderLimits.h"

using namespace android;

// The track: one second of a 16-bit stereo tone at 8000 Hz, 1000 frames a buffer.
struct ToneTrack : MediaSource {
    int64_t next = 0;
    status_t start(MetaData*) override { return OK; }
    status_t stop() override { return OK; }
    sp<MetaData> getFormat() override {
        static_assert(sizeof(WavInfo) == kWavInfoSize, "the record as it lies in memory");
        const WavInfo info = {kWavFormatPcm, 2, 8000, 32000, 4, 16, 0, 0};  // little-endian
        sp<MetaData> format = new MetaData;
        format->setInt32(kKeyChannelCount, 2);
        format->setInt32(kKeySampleRate, 8000);
        format->setData(kKeyWavInfo, kKeyWavInfo, &info, kWavInfoSize);
        return format;
    }
    status_t read(MediaBuffer** out, const ReadOptions* options) override {
        ReadOptions::SeekMode mode;
        int64_t seekUs;
        if (options && options->getSeekTo(&seekUs, &mode)) next = seekUs * 8000 / 1000000;
        if (next >= 8000) return ERROR_END_OF_STREAM;
        *out = new MediaBuffer(4000);
        int16_t* pcm = static_cast<int16_t*>((*out)->data());
        for (int i = 0; i < 2000; ++i) pcm[i] = static_cast<int16_t>((next + i / 2) % 16 * 1000);
        (*out)->meta_data()->setInt64(kKeyTime, next * 1000000 / 8000);
        next += 1000;
        return OK;
    }
};

int main(int argc, char** argv) {
    void* plugin = dlopen(argc > 1 ? argv[1] : "libkz_audio.so", RTLD_NOW | RTLD_LOCAL);
    void* factory = plugin ? dlsym(plugin, "CreateKzAudioDecoder") : nullptr;
    if (factory == nullptr) return fprintf(stderr, "cannot load the plugin\n"), 1;
    sp<MediaSource> decoder =
        reinterpret_cast<CreateKzAudioDecoderFunc>(factory)(new ToneTrack, "WAV");
    if (decoder == nullptr || decoder->start() != OK) return fprintf(stderr, "no decoder\n"), 1;
    int32_t channels = 0;
    decoder->getFormat()->findInt32(kKeyChannelCount, &channels);
    MediaSource::ReadOptions seek;
    seek.setSeekTo(500000);  // to 0.5 s, once the first PCM is out
    int64_t frames = 0, afterSeekUs = -1, framesAfterSeek = 0;
    for (;;) {
        const bool seeking = frames > 0 && afterSeekUs < 0;
        MediaBuffer* buffer = nullptr;
        const status_t status = decoder->read(&buffer, seeking ? &seek : nullptr);
        if (status == INFO_FORMAT_CHANGED) {  // take up the new format, then read again
            decoder->getFormat()->findInt32(kKeyChannelCount, &channels);
            continue;
        }
        if (status == ERROR_END_OF_STREAM) break;
        if (status != OK) return fprintf(stderr, "read failed: %d\n", status), 1;
        int64_t timeUs = 0;
        buffer->meta_data()->findInt64(kKeyTime, &timeUs);
        if (seeking) afterSeekUs = timeUs;
        frames += buffer->range_length() / (2 * channels);
        if (afterSeekUs >= 0) framesAfterSeek += buffer->range_length() / (2 * channels);
        buffer->release();  // before the next read: the decoder has one output buffer
    }
    decoder->stop();
    decoder.clear();
    dlclose(plugin);
    printf("%lld frames of %d channels, %lld of them from the seek to %lld us on\n",
           static_cast<long long>(frames), channels, static_cast<long long>(framesAfterSeek),
           static_cast<long long>(afterSeekUs));
    return afterSeekUs == 500000 && framesAfterSeek == 4000 ? 0 : 1;
}
