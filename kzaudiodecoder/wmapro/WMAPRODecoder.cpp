#include "wmapro/WMAPRODecoder.h"

#include <dlfcn.h>

#include <cstring>

#include "DecoderCreators.h"
#include "framework/Check.h"
#include "framework/Log.h"
#include "framework/MediaDefs.h"

#define LOG_TAG "WMAProDecoder"
#define KZ_CHECK_SOURCE "frameworks/av/media/libstagefright/kzaudiodecoder/wmapro/WMAPRODecoder"

namespace android {

namespace {

const char* const kLibraryName = "libkzwmapro.so";

// The library writes the PCM of one payload straight into the one output
// buffer, which is as large as the library's destination.
constexpr int32_t kOutputBufferSize = kWmaProPcmCapacity;
constexpr int32_t kHighestSampleRate = 48000;
constexpr int32_t kLengthWordSize = 4;

uint32_t readLengthWord(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void writeLengthWord(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

// The bytes a buffer's length word counts, cut to the bytes the buffer
// really holds behind it; 0 for a buffer too short to hold the word.
int32_t countedBytes(const MediaBuffer* buffer) {
    const size_t available = buffer->range_length();
    if (available < static_cast<size_t>(kLengthWordSize)) return 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer->data()) + buffer->range_offset();
    const size_t counted = readLengthWord(bytes);
    const size_t behind = available - kLengthWordSize;
    const size_t length = counted < behind ? counted : behind;
    return length > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(length);
}

template <typename Fn>
bool resolve(void* library, const char* name, Fn* entry) {
    *entry = reinterpret_cast<Fn>(dlsym(library, name));
    return *entry != nullptr;
}

}  // namespace

sp<MediaSource> createWMAPRODecoder(const sp<MediaSource>& source) {
    return new WMAPRODecoder(source);
}

WMAPRODecoder::WMAPRODecoder(const sp<MediaSource>& source)
    : mSource(source),
      mNumChannels(0),
      mSampleRate(0),
      mStarted(false),
      mBufferGroup(nullptr),
      mAnchorTimeUs(0),
      mNumFramesOutput(0),
      mInputBuffer(nullptr),
      mLibHandle(nullptr),
      mHasVideo(0),
      mFirstPos(1),
      mInitWmaPro(nullptr),
      mDecodeWmaPro(nullptr),
      mEndWmaPro(nullptr),
      mSetAudioStreamNo(nullptr),
      mWmaProHandle(nullptr),
      mUnavailable(nullptr) {
    const bool loaded = loadLibrary();

    sp<MetaData> srcFormat = mSource->getFormat();
    CHECK_AT(106, srcFormat->findInt32(kKeyChannelCount, &mNumChannels));
    CHECK_AT(107, srcFormat->findInt32(kKeySampleRate, &mSampleRate));

    mMeta = new MetaData;
    mMeta->setCString(kKeyMimeType, MEDIA_MIMETYPE_AUDIO_RAW);
    if (mNumChannels > 2) {
        __android_log_print(KZ_LOG_DEBUG, LOG_TAG, "numChannels is %d \n", mNumChannels);
        mNumChannels = 2;
    }
    mMeta->setInt32(kKeyChannelCount, mNumChannels);
    mMeta->setInt32(kKeySampleRate, mSampleRate);
    int64_t durationUs;
    if (srcFormat->findInt64(kKeyDuration, &durationUs)) {
        mMeta->setInt64(kKeyDuration, durationUs);
    }

    if (loaded) initStream(srcFormat);
    mMeta->setCString(kKeyDecoderComponent, "WMAPRODecoder");
}

WMAPRODecoder::~WMAPRODecoder() {
    if (mStarted) stop();
    // A first payload kept from initialisation when the decoder never ran.
    releaseInputBuffer();
    if (mWmaProHandle != nullptr) mEndWmaPro(mWmaProHandle);
    if (mLibHandle != nullptr) dlclose(mLibHandle);
    mMeta.clear();
    mSource.clear();
}

bool WMAPRODecoder::loadLibrary() {
    if (mLibHandle == nullptr) mLibHandle = dlopen(kLibraryName, RTLD_NOW);
    if (mLibHandle == nullptr) {
        __android_log_print(KZ_LOG_ERROR, LOG_TAG, "open lib error \n");
        mUnavailable = "libkzwmapro.so could not be opened";
        return false;
    }
    // Every lookup runs, so that each missing entry point stays null.
    bool found = resolve(mLibHandle, "InitWmaPro", &mInitWmaPro);
    found = resolve(mLibHandle, "DecodeWmaPro", &mDecodeWmaPro) && found;
    found = resolve(mLibHandle, "EndWmaPro", &mEndWmaPro) && found;
    found = resolve(mLibHandle, "SetAudioStreamNo", &mSetAudioStreamNo) && found;
    if (!found) {
        __android_log_print(KZ_LOG_ERROR, LOG_TAG, "Find function in %s lib is error \n",
                            kLibraryName);
        mUnavailable = "libkzwmapro.so lacks one of its entry points";
    }
    return found;
}

void WMAPRODecoder::initStream(const sp<MetaData>& srcFormat) {
    status_t err = mSource->read(&mInputBuffer, nullptr);
    if (err != OK || mInputBuffer == nullptr) {
        mInputBuffer = nullptr;
        __android_log_print(KZ_LOG_ERROR, LOG_TAG, "read first buffer error %d \n", err);
        mUnavailable = "the first buffer could not be read";
        return;
    }
    if (mInputBuffer->range_length() < static_cast<size_t>(kLengthWordSize)) {
        refuseFirstBuffer("the first buffer holds no length word");
        return;
    }
    uint8_t* bytes = static_cast<uint8_t*>(mInputBuffer->data()) + mInputBuffer->range_offset();
    const int32_t length = countedBytes(mInputBuffer);

    int32_t wmvTrackCnt;
    int32_t first;
    CHECK_AT(139, srcFormat->findInt32(kKeyWmvTrackCnt, &wmvTrackCnt));
    CHECK_AT(140, srcFormat->findInt32(kKeyWma3FirstPos, &first));
    mFirstPos = first;
    mHasVideo = wmvTrackCnt == 2 ? 1 : 0;
    __android_log_print(KZ_LOG_DEBUG, LOG_TAG,
                        "Start Call InitWmaPro,hasvideo is %d  ,first =%d \n", mHasVideo,
                        mFirstPos);

    const int32_t headerLength = mHasVideo ? mFirstPos : length;
    __android_log_print(KZ_LOG_ERROR, LOG_TAG, "FIRST = %d ,*p32= %d N", mFirstPos, length);
    if (headerLength < 0 || headerLength > length) {
        refuseFirstBuffer("the header length lies outside the first buffer");
        return;
    }

    int32_t outLength = 0;
    const int32_t res =
        mInitWmaPro(bytes + kLengthWordSize, headerLength, &outLength, &mWmaProHandle);
    int32_t streamNo;
    if (!srcFormat->findInt32(kKeyWmaAudioStreamNo, &streamNo)) streamNo = 1;
    mSetAudioStreamNo(streamNo, mWmaProHandle);
    __android_log_print(KZ_LOG_DEBUG, LOG_TAG, "End Call InitWmaPro res=%d,len=%d\n", res,
                        outLength);

    if (!mHasVideo) {
        releaseInputBuffer();
    } else if (mFirstPos == length) {
        releaseInputBuffer();
        __android_log_print(KZ_LOG_ERROR, LOG_TAG, "FIRST mInputBuffer\n");
    } else {
        // The bytes behind the header are the first payload: they become a
        // buffer of their own, length word first, for the first read.
        const int32_t payloadLength = length - mFirstPos;
        uint8_t* start = static_cast<uint8_t*>(mInputBuffer->data());
        memmove(start + kLengthWordSize, bytes + kLengthWordSize + mFirstPos, payloadLength);
        writeLengthWord(start, static_cast<uint32_t>(payloadLength));
        mInputBuffer->set_range(0, payloadLength + kLengthWordSize);
    }
}

void WMAPRODecoder::refuseFirstBuffer(const char* reason) {
    __android_log_print(KZ_LOG_ERROR, LOG_TAG, "first buffer unusable: %s \n", reason);
    releaseInputBuffer();
    mUnavailable = reason;
}

void WMAPRODecoder::releaseInputBuffer() {
    if (mInputBuffer != nullptr) {
        mInputBuffer->release();
        mInputBuffer = nullptr;
    }
}

status_t WMAPRODecoder::start(MetaData*) {
    CHECK_AT(217, !mStarted);

    if (mSampleRate > kHighestSampleRate || mSampleRate < 1) {
        __android_log_print(KZ_LOG_ERROR, LOG_TAG, " Samplerate is %d ,Not Support \n",
                            mSampleRate);
        return UNKNOWN_ERROR;
    }
    // Frame counts divide by the channel count.
    if (mNumChannels < 1) {
        __android_log_print(KZ_LOG_ERROR, LOG_TAG, " Channel count is %d ,Not Support \n",
                            mNumChannels);
        return UNKNOWN_ERROR;
    }
    if (mUnavailable != nullptr) {
        __android_log_print(KZ_LOG_ERROR, LOG_TAG, "cannot decode: %s \n", mUnavailable);
        return UNKNOWN_ERROR;
    }

    mBufferGroup = new MediaBufferGroup;
    mBufferGroup->add_buffer(new MediaBuffer(kOutputBufferSize));

    mSource->start(nullptr);

    mAnchorTimeUs = 0;
    mNumFramesOutput = 0;
    mStarted = true;
    return OK;
}

status_t WMAPRODecoder::stop() {
    CHECK_AT(236, mStarted);
    releaseInputBuffer();
    delete mBufferGroup;
    mBufferGroup = nullptr;
    mSource->stop();
    mStarted = false;
    return OK;
}

sp<MetaData> WMAPRODecoder::getFormat() { return mMeta; }

status_t WMAPRODecoder::read(MediaBuffer** out, const ReadOptions* options) {
    *out = nullptr;

    int64_t seekTimeUs;
    ReadOptions::SeekMode mode;
    if (options && options->getSeekTo(&seekTimeUs, &mode)) {
        CHECK_AT(274, seekTimeUs >= 0);
        mNumFramesOutput = 0;
        __android_log_print(KZ_LOG_DEBUG, LOG_TAG, "seek time is %lld in %s  \n",
                            static_cast<long long>(seekTimeUs), "read");
        releaseInputBuffer();
        mAnchorTimeUs = -1;
    } else {
        seekTimeUs = -1;
    }

    if (mInputBuffer == nullptr) {
        status_t err = mSource->read(&mInputBuffer, options);
        if (err != OK) {
            mInputBuffer = nullptr;
            return err;
        }
        int64_t timeUs;
        if (mInputBuffer->meta_data()->findInt64(kKeyTime, &timeUs)) {
            if (mAnchorTimeUs == -1) {
                mAnchorTimeUs = timeUs;
                mNumFramesOutput = 0;
            }
        } else {
            CHECK_AT(336, seekTimeUs < 0);
        }
    }

    MediaBuffer* buffer;
    status_t err = mBufferGroup->acquire_buffer(&buffer);
    if (err != OK) return err;

    const uint8_t* payload = static_cast<const uint8_t*>(mInputBuffer->data()) +
                             mInputBuffer->range_offset() + kLengthWordSize;
    const int32_t payloadLength = countedBytes(mInputBuffer);
    int32_t pcmBytes = 0;
    int32_t second = 0;
    mDecodeWmaPro(payloadLength > 0 ? payload : nullptr, payloadLength,
                  static_cast<int16_t*>(buffer->data()), &pcmBytes, &second, mWmaProHandle);
    releaseInputBuffer();

    // A length beyond the output buffer cannot be PCM that was written.
    if (pcmBytes < 0) pcmBytes = 0;
    if (pcmBytes > kOutputBufferSize) pcmBytes = kOutputBufferSize;
    buffer->set_range(0, pcmBytes);
    buffer->meta_data()->setInt64(kKeyTime,
                                  mAnchorTimeUs + (mNumFramesOutput * 1000000) / mSampleRate);
    mNumFramesOutput += (pcmBytes / mNumChannels) / 2;

    *out = buffer;
    return OK;
}

}  // namespace android
