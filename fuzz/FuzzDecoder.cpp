// Drives the decoder named by KZ_FUZZ_DECODER through the factory in the
// framework's call order: start, reads (a seek riding on a read when the
// script asks), getFormat after a format change, stop. KZ_FUZZ_TRACK_KEYS
// are the track keys (FuzzTrack's flag bits) a host always gives that
// decoder's tracks.
#include <cstdlib>

#include "FuzzQuiet.h"
#include "FuzzTrack.h"
#include "KzAudioDecoder.h"

using namespace android;

namespace {

// Reads while the script lasts; the fuzzer's own time limit catches a read
// that never returns.
constexpr int kMaxReads = 4096;
// Reads a decoder may still answer with data once its source has ended:
// what it holds of the last input buffers (at most 64 KiB each, so at least
// a byte per read) and what its codec decoded ahead. More is a decoder that
// would never let its reader reach the end.
constexpr int kMaxReadsAfterEnd = 2 * 65536;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kzfuzz::silenceOutput();
    sp<kzfuzz::FuzzTrack> track = new kzfuzz::FuzzTrack(data, size, KZ_FUZZ_TRACK_KEYS);
    sp<MediaSource> decoder = CreateKzAudioDecoder(track, KZ_FUZZ_DECODER);
    if (decoder == nullptr) return 0;
    if (decoder->start() != OK) return 0;

    volatile uint8_t sink = 0;
    int readsAfterEnd = 0;
    for (int i = 0; i < kMaxReads || track->ended(); ++i) {
        if (track->ended() && ++readsAfterEnd > kMaxReadsAfterEnd) abort();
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
