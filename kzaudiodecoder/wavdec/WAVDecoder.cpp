#include "wavdec/WAVDecoder.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "DecoderCreators.h"
#include "KzAudioDecoderLimits.h"
#include "framework/Check.h"
#include "framework/Log.h"

#define LOG_TAG "WAVDecoder"
#define KZ_CHECK_SOURCE "frameworks/av/media/libstagefright/kzaudiodecoder/wavdec/WAVDecoder"

namespace android {

namespace {

// Output capacity chosen at start from the channel count known then.
size_t startCapacity(int32_t channels) {
    return (channels >= 1 && channels <= 6) ? 8192 * static_cast<size_t>(channels) : 16384;
}

const LifecycleCheckSites kCheckSites = {LOG_TAG, KZ_CHECK_SOURCE, 106, 136, 168, 291};

}  // namespace

sp<MediaSource> createWAVDecoder(const sp<MediaSource>& source) { return new WAVDecoder(source); }

WAVDecoder::WAVDecoder(const sp<MediaSource>& source)
    : DecoderSource(source, kCheckSites),
      mNumChannels(0),
      mSampleRate(0),
      mWavInfo(nullptr),
      mChunkSize(0),
      mInputScratch(nullptr),
      mWavInfoFromMeta(false),
      mOutputCapacity(0),
      mFailure(OK),
      mPendingStatus(OK) {
    sp<MetaData> srcFormat = mSource->getFormat();
    CHECK_AT(53, srcFormat->findInt32(kKeyChannelCount, &mNumChannels));
    CHECK_AT(54, srcFormat->findInt32(kKeySampleRate, &mSampleRate));

    buildOutputFormat(srcFormat, mNumChannels, mSampleRate);
    uint32_t type;
    const void* data;
    size_t size;
    if (srcFormat->findData(kKeyWavInfo, &type, &data, &size)) {
        mMeta->setData(kKeyWavInfo, type, data, size);
        mWavInfoFromMeta = true;
    }
    mMeta->setCString(kKeyDecoderComponent, "WAVDecoder");
}

WAVDecoder::~WAVDecoder() {
    if (mStarted) stop();
    delete mWavInfo;
    free(mInputScratch);
}

status_t WAVDecoder::prepareStart(size_t* outputBytes) {
    if (mWavInfo == nullptr) {
        mWavInfo = new (std::nothrow) WavInfo();
        if (mWavInfo == nullptr) return UNKNOWN_ERROR;
    }
    // Every run takes the description up anew by the route it came: a
    // restarted source begins again at its first buffer, which is the
    // description itself when the track's metadata carries none.
    *mWavInfo = WavInfo();
    uint32_t type;
    const void* data;
    size_t size;
    mWavInfoFromMeta = mMeta->findData(kKeyWavInfo, &type, &data, &size);
    if (mWavInfoFromMeta) wavInfoFromBytes(data, size, mWavInfo);

    size_t capacity = startCapacity(mNumChannels);
    if (mFormat && mFormat->maxOutputBytes() > capacity) capacity = mFormat->maxOutputBytes();
    *outputBytes = capacity;
    mOutputCapacity = capacity;
    mPendingStatus = OK;
    return OK;
}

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
        releaseInput();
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

    std::unique_ptr<WavFormat> format = makeWavFormat(mWavInfo->formatTag);
    if (format == nullptr) return UNKNOWN_ERROR;
    status_t err = format->configure(mWavInfo, &mChunkSize);
    if (err != OK) return err;
    mFormat = std::move(format);

    // Made for this description's chunk: a restart takes the description up
    // again, and the scratch must hold whatever chunk it now gives.
    free(mInputScratch);
    mInputScratch = static_cast<uint8_t*>(malloc(mChunkSize ? mChunkSize : 1));
    if (mInputScratch == nullptr) return UNKNOWN_ERROR;
    return ensureOutputCapacity(mFormat->maxOutputBytes());
}

// The capacity start chose may be too small for the description's channel
// count: the one output buffer is replaced by a large enough one. This runs
// inside read before the buffer is acquired, so no output is outstanding.
status_t WAVDecoder::ensureOutputCapacity(size_t bytes) {
    if (bytes <= mOutputCapacity) return OK;
    if (bytes > kWavMaxOutputBytes) return UNKNOWN_ERROR;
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
    releaseInput();
    while (gathered < mChunkSize) {
        status_t err = readInput(nullptr);
        if (err != OK) {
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
            releaseInput();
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

status_t WAVDecoder::readPayload(const ReadOptions* options, int64_t seekTimeUs) {
    for (;;) {
        status_t err = readInput(seekTimeUs >= 0 ? options : nullptr);
        if (err != OK) return err;
        if (mWavInfo->formatTag != 0 && !mWavInfoFromMeta) break;

        err = takeUpDescription();
        if (err == INFO_FORMAT_CHANGED) {
            // The held payload's time is not looked at again: take it now,
            // so that the first output after a seek carries the time the
            // seek landed on.
            if (mInputBuffer) takeAwaitedTimeBase(seekTimeUs);
            return err;
        }
        if (err != OK) {
            // A refused description ends the stream: its payload is of no use.
            releaseInput();
            mFailure = err;
            return err;
        }
        if (mInputBuffer) break;
        // The description came in-band: payload follows in the next buffer,
        // which is read without the seek.
        seekTimeUs = -1;
    }
    takeAwaitedTimeBase(seekTimeUs);
    return OK;
}

status_t WAVDecoder::read(MediaBuffer** out, const ReadOptions* options) {
    *out = nullptr;

    const int64_t seekTimeUs = takeSeekRequest(options);
    if (seekTimeUs >= 0) {
        mAnchorTimeUs = kTimeBaseFromInput;
        if (mFormat) mFormat->reset();
        mPendingStatus = OK;
    }

    if (mFailure != OK) return mFailure;
    if (mPendingStatus != OK) return mPendingStatus;

    if (mInputBuffer == nullptr) {
        status_t err = readPayload(options, seekTimeUs);
        if (err != OK) return err;
    }

    const uint8_t* chunk = nullptr;
    size_t length = 0;
    status_t err = assembleChunk(&chunk, &length);
    if (err != OK) return err;

    MediaBuffer* buffer;
    err = mBufferGroup->acquire_buffer(&buffer);
    if (err != OK) return err;

    const size_t outputBytes =
        mFormat->convert(chunk, length, static_cast<uint8_t*>(buffer->data()));

    if (mInputBuffer && mInputBuffer->range_length() == 0) releaseInput();

    if (outputBytes == 0 && mPendingStatus != OK) {
        // Nothing whole was left at the end of the stream.
        buffer->release();
        return mPendingStatus;
    }

    buffer->set_range(0, outputBytes);
    stampOutput(buffer, mSampleRate,
                static_cast<uint32_t>(outputBytes) / static_cast<uint32_t>(mNumChannels * 2));
    *out = buffer;
    return OK;
}

}  // namespace android
