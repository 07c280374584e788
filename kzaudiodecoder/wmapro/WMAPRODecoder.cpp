#include "wmapro/WMAPRODecoder.h"

#include <dlfcn.h>

#include <cstring>

#include "DecoderCreators.h"
#include "KzAudioDecoderLimits.h"
#include "common/LittleEndian.h"
#include "framework/Check.h"
#include "framework/Log.h"

#define LOG_TAG "WMAProDecoder"
#define KZ_CHECK_SOURCE "frameworks/av/media/libstagefright/kzaudiodecoder/wmapro/WMAPRODecoder"

namespace android {

namespace {

const char* const kLibraryName = "libkzwmapro.so";

// The library writes the PCM of one payload straight into the one output
// buffer, which is as large as the library's destination.
constexpr int32_t kOutputBufferSize = kWmaProPcmCapacity;
constexpr int32_t kLengthWordSize = 4;
// What an empty payload points at: a library may read the bytes it is given
// before it looks at their length, so even none of them lie at a readable
// address.
const uint8_t kEmptyPayload[1] = {0};

const LifecycleCheckSites kCheckSites = {LOG_TAG, KZ_CHECK_SOURCE, 217, 236, 274, 336};

// The bytes a buffer's length word counts, cut to the bytes the buffer
// really holds behind it; 0 for a buffer too short to hold the word.
int32_t countedBytes(const MediaBuffer* buffer) {
    // The smaller of the announced and the held length wins. With 104 bytes in range, 100 lie
    // behind the word: a word of 60 gives 60, a word of 200 gives 100.
    const size_t available = buffer->range_length();
    if (available < static_cast<size_t>(kLengthWordSize)) return 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer->data()) + buffer->range_offset();
    const size_t counted = readLe32(bytes);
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
    : DecoderSource(source, kCheckSites),
      mNumChannels(0),
      mSampleRate(0),
      mLibHandle(nullptr),
      mHasVideo(0),
      mFirstPos(1),
      mInitWmaPro(nullptr),
      mDecodeWmaPro(nullptr),
      mEndWmaPro(nullptr),
      mSetAudioStreamNo(nullptr),
      mWmaProHandle(nullptr),
      mUnavailable(nullptr) {
    // The library comes first because initStream calls its entry points without testing them. The
    // format is read even when loading failed, so getFormat has an answer while start refuses.
    const bool loaded = loadLibrary();

    sp<MetaData> srcFormat = mSource->getFormat();
    CHECK_AT(106, srcFormat->findInt32(kKeyChannelCount, &mNumChannels));
    CHECK_AT(107, srcFormat->findInt32(kKeySampleRate, &mSampleRate));

    // The count is cut before the output format is built, so that the announced channels and the
    // frame count computed in read agree.
    if (mNumChannels > 2) {
        __android_log_print(KZ_LOG_DEBUG, LOG_TAG, "numChannels is %d \n", mNumChannels);
        mNumChannels = 2;
    }
    buildOutputFormat(srcFormat, mNumChannels, mSampleRate);

    if (loaded) initStream(srcFormat);
    mMeta->setCString(kKeyDecoderComponent, "WMAPRODecoder");
}

WMAPRODecoder::~WMAPRODecoder() {
    if (mStarted) stop();
    // A first payload kept from initialisation when the decoder never ran
    // is released by the lifecycle.
    if (mWmaProHandle != nullptr) mEndWmaPro(mWmaProHandle);
    if (mLibHandle != nullptr) dlclose(mLibHandle);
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
    // The call stands left of the && on purpose: the other way round, one missing name would skip
    // the lookups after it.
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

// Splits the first buffer into the library's header and, for a track with video, a possible first
// payload. Each early return leaves a reason in mUnavailable. With a counted length of 1000 and
// mFirstPos 100, a track with video gives 100 header bytes and keeps 900 as payload; without video
// all 1000 are header.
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
    // This bound also keeps payloadLength below from going negative and the move inside the
    // counted bytes.
    if (headerLength < 0 || headerLength > length) {
        refuseFirstBuffer("the header length lies outside the first buffer");
        return;
    }

    int32_t outLength = 0;
    const int32_t res =
        mInitWmaPro(bytes + kLengthWordSize, headerLength, &outLength, &mWmaProHandle);
    int32_t streamNo;
    // A track that names no audio stream gets stream 1.
    if (!srcFormat->findInt32(kKeyWmaAudioStreamNo, &streamNo)) streamNo = 1;
    mSetAudioStreamNo(streamNo, mWmaProHandle);
    __android_log_print(KZ_LOG_DEBUG, LOG_TAG, "End Call InitWmaPro res=%d,len=%d\n", res,
                        outLength);

    if (!mHasVideo) {
        releaseInput();
    } else if (mFirstPos == length) {
        releaseInput();
        __android_log_print(KZ_LOG_ERROR, LOG_TAG, "FIRST mInputBuffer\n");
    } else {
        // The bytes behind the header are the first payload: they become a
        // buffer of their own, length word first, for the first read.
        const int32_t payloadLength = length - mFirstPos;
        uint8_t* start = static_cast<uint8_t*>(mInputBuffer->data());
        // The source and destination may overlap, hence memmove. With no range offset, length 1000
        // and mFirstPos 100, 900 bytes move from offset 104 to offset 4, the word becomes 900 and
        // the range covers 904 bytes. The result has the layout of any other input buffer, so read
        // needs no special case.
        memmove(start + kLengthWordSize, bytes + kLengthWordSize + mFirstPos, payloadLength);
        writeLe32(start, static_cast<uint32_t>(payloadLength));
        mInputBuffer->set_range(0, payloadLength + kLengthWordSize);
    }
}

void WMAPRODecoder::refuseFirstBuffer(const char* reason) {
    __android_log_print(KZ_LOG_ERROR, LOG_TAG, "first buffer unusable: %s \n", reason);
    releaseInput();
    // Only the pointer is kept, so the reason must outlive the decoder; the callers pass string
    // literals.
    mUnavailable = reason;
}

status_t WMAPRODecoder::prepareStart(size_t* outputBytes) {
    if (mSampleRate > kWmaProHighestSampleRate || mSampleRate < 1) {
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
    *outputBytes = kOutputBufferSize;
    return OK;
}

status_t WMAPRODecoder::read(MediaBuffer** out, const ReadOptions* options) {
    *out = nullptr;

    const int64_t seekTimeUs = takeSeekRequest(options);
    if (seekTimeUs >= 0) {
        // The library is not told: the payload the source lands on decodes
        // as any other.
        __android_log_print(KZ_LOG_DEBUG, LOG_TAG, "seek time is %lld in %s  \n",
                            static_cast<long long>(seekTimeUs), "read");
        mAnchorTimeUs = kTimeBaseFromInput;
    }

    // A buffer kept from initialisation is not looked at for a time.
    if (mInputBuffer == nullptr) {
        status_t err = readInput(options);
        if (err != OK) return err;
        takeAwaitedTimeBase(seekTimeUs);
    }

    MediaBuffer* buffer;
    status_t err = mBufferGroup->acquire_buffer(&buffer);
    if (err != OK) return err;

    const int32_t payloadLength = countedBytes(mInputBuffer);
    const uint8_t* payload = payloadLength > 0 ? static_cast<const uint8_t*>(mInputBuffer->data()) +
                                                     mInputBuffer->range_offset() + kLengthWordSize
                                               : kEmptyPayload;
    int32_t pcmBytes = 0;
    int32_t second = 0;
    mDecodeWmaPro(payload, payloadLength, static_cast<int16_t*>(buffer->data()), &pcmBytes, &second,
                  mWmaProHandle);
    releaseInput();

    // A length beyond the output buffer cannot be PCM that was written.
    if (pcmBytes < 0) pcmBytes = 0;
    if (pcmBytes > kOutputBufferSize) pcmBytes = kOutputBufferSize;
    buffer->set_range(0, pcmBytes);
    stampOutput(buffer, mSampleRate, (pcmBytes / mNumChannels) / 2);

    *out = buffer;
    return OK;
}

}  // namespace android
