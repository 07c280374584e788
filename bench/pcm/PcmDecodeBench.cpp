// The WAV decoder's read loop on linear PCM: bytes of input per second for
// the conversions it makes, with input buffers of the size the desktop host
// delivers (64 KiB) and of a small size that makes every chunk a gather.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "KzAudioDecoder.h"
#include "MemoryTrack.h"
#include "framework/MediaDefs.h"

namespace {

using android::MediaBuffer;
using android::MediaSource;
using android::MetaData;
using android::sp;

// Lays out a little-endian WAVE format header for linear PCM, with the bytes not set here left
// zero. Channels, block align and bits get only their low byte, so each must stay below 256.
// Stereo 16-bit at 44100 Hz has a block align of 4 and a byte rate of 176400, stored as 10 B1 02
// 00 in hex.
std::array<uint8_t, 20> wavInfo(uint16_t channels, uint32_t rate, uint16_t bits) {
    const uint16_t blockAlign = static_cast<uint16_t>(channels * bits / 8);
    const uint32_t byteRate = rate * blockAlign;
    std::array<uint8_t, 20> r{};
    r[0] = 1;
    r[2] = static_cast<uint8_t>(channels);
    for (int i = 0; i < 4; ++i) r[4 + i] = static_cast<uint8_t>(rate >> (8 * i));
    for (int i = 0; i < 4; ++i) r[8 + i] = static_cast<uint8_t>(byteRate >> (8 * i));
    r[12] = static_cast<uint8_t>(blockAlign);
    r[14] = static_cast<uint8_t>(bits);
    return r;
}

// state.range(0): channels, (1): bits per sample, (2): input buffer bytes.
void BM_WavPcmRead(benchmark::State& state) {
    const auto channels = static_cast<uint16_t>(state.range(0));
    const auto bits = static_cast<uint16_t>(state.range(1));
    const auto bufferBytes = static_cast<size_t>(state.range(2));
    const uint32_t rate = 44100;
    const int32_t bytesPerFrame = channels * bits / 8;

    sp<MetaData> format = new MetaData;
    format->setCString(android::kKeyMimeType, android::MEDIA_MIMETYPE_AUDIO_WAV);
    format->setInt32(android::kKeyChannelCount, channels);
    format->setInt32(android::kKeySampleRate, static_cast<int32_t>(rate));
    const auto record = wavInfo(channels, rate, bits);
    format->setData(android::kKeyWavInfo, android::kKeyWavInfo, record.data(), record.size());

    // Cut to whole frames, so the repeated payload joins without a split frame.
    std::vector<uint8_t> payload(bufferBytes - bufferBytes % bytesPerFrame);
    // As 37 is odd, the pattern runs through all 256 byte values before it repeats, and it is the
    // same in every run.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 37 + 11);
    sp<MediaSource> track =
        new kzbench::MemoryTrack(format, payload, bytesPerFrame, static_cast<int32_t>(rate));
    sp<MediaSource> decoder = CreateKzAudioDecoder(track, "WAV");
    if (decoder == nullptr || decoder->start() != android::OK) {
        state.SkipWithError("no WAV decoder");
        return;
    }
    // The byte rate takes each read to consume 2048 frames, 8192 bytes for 16-bit stereo. It is
    // not measured from the buffer, so it must follow the decoder's output size if that changes.
    const int64_t inputPerRead = 2048LL * bytesPerFrame;
    for (auto _ : state) {
        MediaBuffer* buffer = nullptr;
        if (decoder->read(&buffer) != android::OK) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(buffer->data());
        // Each buffer goes back before the next read, so the loop holds one at a time.
        buffer->release();
    }
    state.SetBytesProcessed(state.iterations() * inputPerRead);
    decoder->stop();
}

// At 4 bytes per frame, 1000 bytes hold 250 frames, so 2048 frames span at least nine input
// buffers. For six channels 65532 is exactly 5461 frames of 12 bytes, where 65536 would leave 4
// bytes over.
BENCHMARK(BM_WavPcmRead)
    ->ArgNames({"ch", "bits", "in"})
    ->Args({2, 16, 65536})
    ->Args({2, 16, 1000})
    ->Args({2, 8, 65536})
    ->Args({6, 16, 65532})
    ->Args({1, 16, 65536});

}  // namespace

BENCHMARK_MAIN();
