#pragma once

#include <cstdint>

#include "framework/MediaBufferGroup.h"
#include "framework/MediaSource.h"
#include "framework/MetaData.h"
#include "wavdec/WavInfo.h"

namespace android {

struct tPCM;
struct MSADPCM_PRIVATE;

// Decodes the payload of a WAV data chunk (linear PCM, IMA ADPCM, Microsoft
// ADPCM) into interleaved 16-bit PCM, one chunk of input per read.
class WAVDecoder : public MediaSource {
public:
    explicit WAVDecoder(const sp<MediaSource>& source);

    status_t start(MetaData* params = nullptr) override;
    status_t stop() override;
    sp<MetaData> getFormat() override;
    status_t read(MediaBuffer** out, const ReadOptions* options = nullptr) override;

protected:
    ~WAVDecoder() override;

private:
    // One row of the format dispatch, keyed by the WAV format tag.
    struct Format {
        uint16_t formatTag;
        // Prepares decoding of the taken-up description: sets mChunkSize and
        // creates the work records. OK or UNKNOWN_ERROR.
        status_t (WAVDecoder::*configure)();
        // Largest output of one chunk, in bytes.
        size_t (WAVDecoder::*maxOutputBytes)() const;
        // Converts `length` bytes of input (a whole chunk, or the shorter
        // rest at the end of the stream) into `out`; returns the output bytes.
        size_t (WAVDecoder::*convert)(const uint8_t* chunk, size_t length, uint8_t* out);
    };
    static const Format kFormats[];

    status_t configurePcm();
    size_t maxOutputBytesPcm() const;
    size_t convertPcm(const uint8_t* chunk, size_t length, uint8_t* out);

    status_t configureImaAdpcm();
    size_t maxOutputBytesImaAdpcm() const;
    size_t convertImaAdpcm(const uint8_t* chunk, size_t length, uint8_t* out);

    status_t configureMsAdpcm();
    size_t maxOutputBytesMsAdpcm() const;
    size_t convertMsAdpcm(const uint8_t* chunk, size_t length, uint8_t* out);

    // Creates mPcm and fills it from the description.
    status_t createAdpcmWorkRecord();

    status_t takeUpDescription();
    status_t configure();
    status_t ensureOutputCapacity(size_t bytes);
    status_t assembleChunk(const uint8_t** chunk, size_t* length);
    void takeTimeBase(int64_t seekTimeUs);

    sp<MediaSource> mSource;
    sp<MetaData> mMeta;
    int32_t mNumChannels;
    int32_t mSampleRate;
    bool mStarted;
    MediaBufferGroup* mBufferGroup;
    WavInfo* mWavInfo;
    uint32_t mChunkSize;
    uint8_t* mInputScratch;
    MSADPCM_PRIVATE* mMsAdpcm;
    tPCM* mPcm;
    bool mWavInfoFromMeta;
    int64_t mAnchorTimeUs;
    int64_t mNumFramesOutput;
    MediaBuffer* mInputBuffer;

    const Format* mFormat;    // the dispatch row of the established description
    size_t mOutputCapacity;   // bytes of the one output buffer
    status_t mFailure;        // a refused description ends every later read
    status_t mPendingStatus;  // the source's status, returned after the last partial chunk

    WAVDecoder(const WAVDecoder&) = delete;
    WAVDecoder& operator=(const WAVDecoder&) = delete;
};

}  // namespace android
