#include "wavdec/WAVDecoder.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "DecoderCreators.h"
#include "framework/Check.h"
#include "framework/Log.h"
#include "framework/MediaDefs.h"
#include "wavdec/AdpcmWorkRecord.h"
#include "wavdec/MsAdpcm.h"

#define LOG_TAG "WAVDecoder"
#define KZ_CHECK_SOURCE "frameworks/av/media/libstagefright/kzaudiodecoder/wavdec/WAVDecoder"

namespace android {

namespace {

// Output capacity chosen at start from the channel count known then.
size_t startCapacity(int32_t channels) {
    return (channels >= 1 && channels <= 6) ? 8192 * static_cast<size_t>(channels) : 16384;
}

// A description whose chunk would need more output than this is refused
// rather than given an unbounded buffer.
constexpr size_t kMaxOutputBytes = 1 << 20;

}  // namespace

sp<MediaSource> createWAVDecoder(const sp<MediaSource>& source) { return new WAVDecoder(source); }

const WAVDecoder::Format WAVDecoder::kFormats[] = {
    {kWavFormatPcm, &WAVDecoder::configurePcm, &WAVDecoder::maxOutputBytesPcm,
     &WAVDecoder::convertPcm},
    {kWavFormatMsAdpcm, &WAVDecoder::configureMsAdpcm, &WAVDecoder::maxOutputBytesMsAdpcm,
     &WAVDecoder::convertMsAdpcm},
    {kWavFormatImaAdpcm, &WAVDecoder::configureImaAdpcm, &WAVDecoder::maxOutputBytesImaAdpcm,
     &WAVDecoder::convertImaAdpcm},
};

WAVDecoder::WAVDecoder(const sp<MediaSource>& source)
    : mSource(source),
      mNumChannels(0),
      mSampleRate(0),
      mStarted(false),
      mBufferGroup(nullptr),
      mWavInfo(nullptr),
      mChunkSize(0),
      mInputScratch(nullptr),
      mMsAdpcm(nullptr),
      mPcm(nullptr),
      mWavInfoFromMeta(false),
      mAnchorTimeUs(0),
      mNumFramesOutput(0),
      mInputBuffer(nullptr),
      mFormat(nullptr),
      mOutputCapacity(0),
      mFailure(OK),
      mPendingStatus(OK) {
    sp<MetaData> srcFormat = mSource->getFormat();
    CHECK_AT(53, srcFormat->findInt32(kKeyChannelCount, &mNumChannels));
    CHECK_AT(54, srcFormat->findInt32(kKeySampleRate, &mSampleRate));

    mMeta = new MetaData;
    mMeta->setCString(kKeyMimeType, MEDIA_MIMETYPE_AUDIO_RAW);
    mMeta->setInt32(kKeyChannelCount, mNumChannels);
    mMeta->setInt32(kKeySampleRate, mSampleRate);
    uint32_t type;
    const void* data;
    size_t size;
    if (srcFormat->findData(kKeyWavInfo, &type, &data, &size)) {
        mMeta->setData(kKeyWavInfo, type, data, size);
        mWavInfoFromMeta = true;
    }
    int64_t durationUs;
    if (srcFormat->findInt64(kKeyDuration, &durationUs)) {
        mMeta->setInt64(kKeyDuration, durationUs);
    }
    mMeta->setCString(kKeyDecoderComponent, "WAVDecoder");
}

WAVDecoder::~WAVDecoder() {
    if (mStarted) stop();
    delete mWavInfo;
    omx_msadpcm_dec_deinit(mMsAdpcm);
    delete mMsAdpcm;
    delete mPcm;
    free(mInputScratch);
}

status_t WAVDecoder::start(MetaData*) {
    CHECK_AT(106, !mStarted);

    // A restart keeps the description an earlier run established.
    if (mWavInfo == nullptr) {
        mWavInfo = new (std::nothrow) WavInfo();
        if (mWavInfo == nullptr) return UNKNOWN_ERROR;
    }
    if (mWavInfoFromMeta) {
        uint32_t type;
        const void* data;
        size_t size;
        if (mMeta->findData(kKeyWavInfo, &type, &data, &size)) {
            wavInfoFromBytes(data, size, mWavInfo);
        }
    }

    size_t capacity = startCapacity(mNumChannels);
    if (mFormat && (this->*mFormat->maxOutputBytes)() > capacity) {
        capacity = (this->*mFormat->maxOutputBytes)();
    }
    mBufferGroup = new MediaBufferGroup;
    mBufferGroup->add_buffer(new MediaBuffer(capacity));
    mOutputCapacity = capacity;

    mSource->start(nullptr);

    mAnchorTimeUs = 0;
    mNumFramesOutput = 0;
    mPendingStatus = OK;
    mStarted = true;
    return OK;
}

status_t WAVDecoder::stop() {
    CHECK_AT(136, mStarted);
    if (mInputBuffer) {
        mInputBuffer->release();
        mInputBuffer = nullptr;
    }
    delete mBufferGroup;
    mBufferGroup = nullptr;
    mSource->stop();
    mStarted = false;
    return OK;
}

sp<MetaData> WAVDecoder::getFormat() { return mMeta; }

// Takes up the description that the held buffer (in-band) or the metadata
// carries, configures decoding for it and reports a changed output format.
status_t WAVDecoder::takeUpDescription() {
    if (mWavInfoFromMeta) {
        // The record copied by start describes the stream; the buffer just
        // read is payload and stays held.
        mWavInfoFromMeta = false;
    } else {
        const size_t length = mInputBuffer->range_length();
        const uint8_t* bytes =
            static_cast<const uint8_t*>(mInputBuffer->data()) + mInputBuffer->range_offset();
        if (length >= kWavInfoSize) wavInfoFromBytes(bytes, kWavInfoSize, mWavInfo);
        mInputBuffer->release();
        mInputBuffer = nullptr;
        if (length < kWavInfoSize) return UNKNOWN_ERROR;
    }

    __android_log_print(KZ_LOG_INFO, LOG_TAG, "SR %d ch %d fm %d ",
                        static_cast<int>(mWavInfo->sampleRate), mWavInfo->numChannels,
                        mWavInfo->formatTag);

    status_t err = configure();
    if (err != OK) return err;

    const int32_t channels = mWavInfo->numChannels;
    const int32_t rate = static_cast<int32_t>(mWavInfo->sampleRate);
    if (channels != mNumChannels || rate != mSampleRate) {
        mNumChannels = channels;
        mSampleRate = rate;
        mMeta->setInt32(kKeySampleRate, mSampleRate);
        mMeta->setInt32(kKeyChannelCount, mNumChannels);
        return INFO_FORMAT_CHANGED;
    }
    return OK;
}

status_t WAVDecoder::configure() {
    // Time stamps divide by the rate, frame counts by the channel count.
    if (mWavInfo->sampleRate == 0 || mWavInfo->numChannels == 0) return UNKNOWN_ERROR;

    const Format* format = nullptr;
    for (const Format& row : kFormats) {
        if (row.formatTag == mWavInfo->formatTag) format = &row;
    }
    if (format == nullptr) return UNKNOWN_ERROR;

    status_t err = (this->*format->configure)();
    if (err != OK) return err;
    mFormat = format;

    if (mInputScratch == nullptr) {
        mInputScratch = static_cast<uint8_t*>(malloc(mChunkSize ? mChunkSize : 1));
        if (mInputScratch == nullptr) return UNKNOWN_ERROR;
    }
    return ensureOutputCapacity((this->*mFormat->maxOutputBytes)());
}

// The capacity start chose may be too small for the description's channel
// count: the one output buffer is replaced by a large enough one. This runs
// inside read before the buffer is acquired, so no output is outstanding.
status_t WAVDecoder::ensureOutputCapacity(size_t bytes) {
    if (bytes <= mOutputCapacity) return OK;
    if (bytes > kMaxOutputBytes) return UNKNOWN_ERROR;
    delete mBufferGroup;
    mBufferGroup = new MediaBufferGroup;
    mBufferGroup->add_buffer(new MediaBuffer(bytes));
    mOutputCapacity = bytes;
    return OK;
}

// Finds one chunk of mChunkSize bytes: in place when the held buffer has
// enough, else gathered in mInputScratch across source buffers. When the
// source ends part way, the bytes gathered so far form a shorter last chunk
// and the source's status is kept for the next read.
status_t WAVDecoder::assembleChunk(const uint8_t** chunk, size_t* length) {
    const size_t held = mInputBuffer->range_length();
    uint8_t* bytes = static_cast<uint8_t*>(mInputBuffer->data()) + mInputBuffer->range_offset();
    if (held >= mChunkSize) {
        *chunk = bytes;
        *length = mChunkSize;
        mInputBuffer->set_range(mInputBuffer->range_offset() + mChunkSize, held - mChunkSize);
        return OK;
    }

    memcpy(mInputScratch, bytes, held);
    size_t gathered = held;
    mInputBuffer->release();
    mInputBuffer = nullptr;
    while (gathered < mChunkSize) {
        status_t err = mSource->read(&mInputBuffer, nullptr);
        if (err != OK) {
            mInputBuffer = nullptr;
            if (gathered == 0) return err;
            mPendingStatus = err;
            break;
        }
        const size_t available = mInputBuffer->range_length();
        const size_t needed = mChunkSize - gathered;
        const uint8_t* src =
            static_cast<const uint8_t*>(mInputBuffer->data()) + mInputBuffer->range_offset();
        if (available < needed) {
            memcpy(mInputScratch + gathered, src, available);
            gathered += available;
            mInputBuffer->release();
            mInputBuffer = nullptr;
        } else {
            memcpy(mInputScratch + gathered, src, needed);
            gathered = mChunkSize;
            mInputBuffer->set_range(mInputBuffer->range_offset() + needed, available - needed);
        }
    }
    *chunk = mInputScratch;
    *length = gathered;
    return OK;
}

// A new payload buffer's time becomes the time base when none is set (after
// a seek); a seek's first buffer must carry one. A payload read with the
// description and held across a format change is looked at here too, so
// that the first output after a seek carries the time the seek landed on.
void WAVDecoder::takeTimeBase(int64_t seekTimeUs) {
    int64_t timeUs;
    if (mInputBuffer->meta_data()->findInt64(kKeyTime, &timeUs)) {
        if (mAnchorTimeUs == -1) {
            mAnchorTimeUs = timeUs;
            mNumFramesOutput = 0;
        }
    } else {
        CHECK_AT(291, seekTimeUs < 0);
    }
}

status_t WAVDecoder::read(MediaBuffer** out, const ReadOptions* options) {
    *out = nullptr;

    int64_t seekTimeUs = -1;
    ReadOptions::SeekMode mode;
    bool seeking = false;
    if (options && options->getSeekTo(&seekTimeUs, &mode)) {
        CHECK_AT(168, seekTimeUs >= 0);
        seeking = true;
        mNumFramesOutput = 0;
        if (mInputBuffer) {
            mInputBuffer->release();
            mInputBuffer = nullptr;
        }
        mAnchorTimeUs = -1;
        if (mMsAdpcm) omx_msadpcm_reset(mPcm, mMsAdpcm);
        mPendingStatus = OK;
    } else {
        seekTimeUs = -1;
    }

    if (mFailure != OK) return mFailure;
    if (mPendingStatus != OK) return mPendingStatus;

    if (mInputBuffer == nullptr) {
        for (;;) {
            status_t err = mSource->read(&mInputBuffer, seeking ? options : nullptr);
            if (err != OK) {
                mInputBuffer = nullptr;
                return err;
            }
            if (mWavInfo->formatTag != 0 && !mWavInfoFromMeta) break;

            err = takeUpDescription();
            if (err == INFO_FORMAT_CHANGED) {
                // The held payload's time is not looked at again: take it now.
                if (mInputBuffer) takeTimeBase(seekTimeUs);
                return err;
            }
            if (err != OK) {
                // A refused description ends the stream: its payload is of no use.
                if (mInputBuffer) {
                    mInputBuffer->release();
                    mInputBuffer = nullptr;
                }
                mFailure = err;
                return err;
            }
            if (mInputBuffer) break;
            // The description came in-band: payload follows in the next buffer.
            seeking = false;
            seekTimeUs = -1;
        }

        takeTimeBase(seekTimeUs);
    }

    const uint8_t* chunk = nullptr;
    size_t length = 0;
    status_t err = assembleChunk(&chunk, &length);
    if (err != OK) return err;

    MediaBuffer* buffer;
    err = mBufferGroup->acquire_buffer(&buffer);
    if (err != OK) return err;

    const size_t outputBytes =
        (this->*mFormat->convert)(chunk, length, static_cast<uint8_t*>(buffer->data()));

    if (mInputBuffer && mInputBuffer->range_length() == 0) {
        mInputBuffer->release();
        mInputBuffer = nullptr;
    }

    if (outputBytes == 0 && mPendingStatus != OK) {
        // Nothing whole was left at the end of the stream.
        buffer->release();
        return mPendingStatus;
    }

    buffer->set_range(0, outputBytes);
    buffer->meta_data()->setInt64(kKeyTime,
                                  mAnchorTimeUs + (mNumFramesOutput * 1000000) / mSampleRate);
    mNumFramesOutput +=
        static_cast<uint32_t>(outputBytes) / static_cast<uint32_t>(mNumChannels * 2);

    *out = buffer;
    return OK;
}

}  // namespace android
