// Drives the decoder named by KZ_FUZZ_DECODER through the factory in the
// framework's call order: start, reads (a seek riding on a read when the
// script asks), getFormat after a format change, stop.
#include <cstdio>

#include "FuzzTrack.h"
#include "KzAudioDecoder.h"
#include "framework/Log.h"

using namespace android;

namespace {

constexpr int kMaxReads = 4096;

void quiet() {
    static bool done = false;
    if (done) return;
    done = true;
    kzlog::setMinPriority(KZ_LOG_FATAL);
    // The WMA layers trace on standard output.
    if (!freopen("/dev/null", "w", stdout)) return;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quiet();
    sp<kzfuzz::FuzzTrack> track = new kzfuzz::FuzzTrack(data, size);
    sp<MediaSource> decoder = CreateKzAudioDecoder(track, KZ_FUZZ_DECODER);
    if (decoder == nullptr) return 0;
    if (decoder->start() != OK) return 0;

    volatile uint8_t sink = 0;
    for (int i = 0; i < kMaxReads; ++i) {
        MediaSource::ReadOptions options;
        int64_t seekTimeUs;
        const bool seek = track->takeSeekRequest(&seekTimeUs);
        if (seek) options.setSeekTo(seekTimeUs);
        MediaBuffer* buffer = nullptr;
        const status_t status = decoder->read(&buffer, seek ? &options : nullptr);
        if (status == INFO_FORMAT_CHANGED) {
            decoder->getFormat();
            continue;
        }
        if (status != OK) break;
        // Touch every byte handed out, so reads past the buffer show.
        const uint8_t* bytes = static_cast<const uint8_t*>(buffer->data()) + buffer->range_offset();
        for (size_t j = 0; j < buffer->range_length(); ++j) sink = sink ^ bytes[j];
        buffer->release();
    }
    decoder->stop();
    return 0;
}
