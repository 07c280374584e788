#pragma once

#include <cstdint>
#include <memory>

#include "common/DecoderSource.h"
#include "wavdec/WavFormat.h"
#include "wavdec/WavInfo.h"

namespace android {

// Decodes the payload of a WAV data chunk (linear PCM, IMA ADPCM, Microsoft
// ADPCM) into interleaved 16-bit PCM, one chunk of input per read.
class WAVDecoder : public DecoderSource {
public:
    explicit WAVDecoder(const sp<MediaSource>& source);

    status_t read(MediaBuffer** out, const ReadOptions* options = nullptr) override;

protected:
    ~WAVDecoder() override;

private:
    status_t prepareStart(size_t* outputBytes) override;

    // Reads source buffers until one holds payload, taking up the
    // description on the way.
    status_t readPayload(const ReadOptions* options, int64_t seekTimeUs);
    status_t takeUpDescription();
    status_t configure();
    status_t ensureOutputCapacity(size_t bytes);
    status_t assembleChunk(const uint8_t** chunk, size_t* length);

    int32_t mNumChannels;
    int32_t mSampleRate;
    WavInfo* mWavInfo;
    uint32_t mChunkSize;
    uint8_t* mInputScratch;
    bool mWavInfoFromMeta;

    std::unique_ptr<WavFormat> mFormat;  // the format of the established description
    size_t mOutputCapacity;              // bytes of the one output buffer
    status_t mFailure;                   // a refused description ends every later read
    status_t mPendingStatus;  // the source's status, returned after the last partial chunk
};

}  // namespace android
