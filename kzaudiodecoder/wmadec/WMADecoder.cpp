#include "wmadec/WMADecoder.h"

#include <cstdio>
#include <new>

#include "DecoderCreators.h"
#include "framework/Check.h"
#include "wmadec/WmaInputStaging.h"

// The WMA decoder logs nothing; its checks carry no tag.
#define LOG_TAG nullptr
#define KZ_CHECK_SOURCE "frameworks/av/media/libstagefright/kzaudiodecoder/wmadec/WMADecoder"

namespace android {

namespace {

// One WMA frame of at most 2048 samples per channel for at most 2 channels.
constexpr size_t kOutputBufferBytes = 8192;
// Input times re-anchor the output times this often.
constexpr int64_t kResyncIntervalUs = 2000000;

const LifecycleCheckSites kCheckSites = {LOG_TAG, KZ_CHECK_SOURCE, 89, 128, 163, 206};

// Which times stamp the output, in the layers' trace on standard output:
// said when it is settled, and again if the core's times are given up.
void traceStampRule(WmaStampRule rule) {
    fputs(rule == kWmaStampsFromCore ? "--->time stamps from the core's PCM times\n"
                                     : "--->time stamps from the input times\n",
          stdout);
}

}  // namespace

sp<MediaSource> createWMADecoder(const sp<MediaSource>& source) { return new WMADecoder(source); }

WMADecoder::WMADecoder(const sp<MediaSource>& source)
    : DecoderSource(source, kCheckSites),
      mNumChannels(0),
      mSampleRate(0),
      mDecoderInitialized(0),
      mDecoder(nullptr),
      mExternal(nullptr),
      mLastInputTimeUs(0),
      mNextResyncTimeUs(0),
      mPcmClock(),
      mEndStatus(OK),
      mDrained(false) {
    sp<MetaData> srcFormat = mSource->getFormat();
    CHECK_AT(52, srcFormat->findInt32(kKeyChannelCount, &mNumChannels));
    CHECK_AT(53, srcFormat->findInt32(kKeySampleRate, &mSampleRate));

    buildOutputFormat(srcFormat, mNumChannels, mSampleRate);
    mMeta->setCString(kKeyDecoderComponent, "WMADecoder");
}

WMADecoder::~WMADecoder() {
    if (mStarted) stop();
    endDecoder();
    delete mExternal;
}

void WMADecoder::endDecoder() {
    if (mDecoder == nullptr) return;
    mDecoder->TerminateDecoderL();
    delete mDecoder;
    mDecoder = nullptr;
}

status_t WMADecoder::prepareStart(size_t* outputBytes) {
    // A restart ends the earlier run's stream; the restarted source begins
    // again with the decoder information.
    endDecoder();
    mDecoderInitialized = 0;

    mDecoder = CPvWMA_Decoder::NewL();
    if (mDecoder == nullptr) return UNKNOWN_ERROR;
    if (mExternal == nullptr) {
        mExternal = new (std::nothrow) tPVWMADecoderExternal();
        if (mExternal == nullptr) return UNKNOWN_ERROR;
    } else {
        *mExternal = tPVWMADecoderExternal();
    }
    if (mDecoder->StartStagingL(mExternal) != 0) return UNKNOWN_ERROR;

    // The first payload's time is the base, as after a seek: a track need
    // not start at 0.
    mAnchorTimeUs = kTimeBaseFromInput;
    wmaPcmClockStart(&mPcmClock);
    mEndStatus = OK;
    mDrained = false;
    *outputBytes = kOutputBufferBytes;
    return OK;
}

status_t WMADecoder::takeUpDecoderInfo(MediaBuffer* buffer, MediaBuffer** out) {
    const int32_t started = mDecoder->StartStreamL(mExternal);
    releaseInput();
    if (started != 0) {
        buffer->release();
        return UNKNOWN_ERROR;
    }
    mDecoderInitialized = 1;

    const int32_t channels = mExternal->numChannels;
    const int32_t rate = static_cast<int32_t>(mExternal->sampleRate);
    if (channels == mNumChannels && rate == mSampleRate) {
        buffer->set_range(0, 0);
        buffer->meta_data()->setInt64(kKeyTime, 0);
        *out = buffer;
        return OK;
    }
    mNumChannels = channels;
    mSampleRate = rate;
    mMeta->setInt32(kKeyChannelCount, mNumChannels);
    mMeta->setInt32(kKeySampleRate, mSampleRate);
    buffer->release();
    return INFO_FORMAT_CHANGED;
}

void WMADecoder::finishOutput(MediaBuffer* buffer) {
    const int32_t frameValues =
        static_cast<int32_t>(mExternal->samplesDecoded) * mExternal->numChannels;
    buffer->set_range(0, static_cast<size_t>(frameValues) * sizeof(int16_t));
    const int64_t frames = frameValues / mNumChannels;

    // Until a payload has given a base, the input times count from 0.
    const int64_t baseUs = mAnchorTimeUs == kTimeBaseFromInput ? 0 : mAnchorTimeUs;
    tWmaOutputTiming timing;
    timing.inputStampUs = timeOfFrame(baseUs, mNumFramesOutput, mSampleRate);
    timing.lastInputUs = mLastInputTimeUs;
    timing.frames = frames;
    timing.sampleRate = mSampleRate;
    timing.frameSamples = mExternal->frameSamples;
    timing.coreTimed = mExternal->pcmTimed != 0 && mExternal->samplesDecoded != 0;
    timing.coreTimeUs = mExternal->pcmTimeUs;
    const WmaStampRule ruleBefore = mPcmClock.rule;
    buffer->meta_data()->setInt64(kKeyTime, wmaPcmClockStamp(&mPcmClock, timing));
    if (mPcmClock.rule != ruleBefore) traceStampRule(mPcmClock.rule);
    mNumFramesOutput += frames;
}

status_t WMADecoder::drain(MediaBuffer** out) {
    if (mDrained) return mEndStatus;

    MediaBuffer* buffer;
    status_t err = mBufferGroup->acquire_buffer(&buffer);
    if (err != OK) return err;

    // No input left: the core is told so and hands out what it still holds.
    mExternal->inputBuffer = nullptr;
    mExternal->inputLength = 0;
    mExternal->outputBuffer = static_cast<int16_t*>(buffer->data());
    // A core still handing out a frame when the source ended asks for input
    // once more before it is told of the end; a second step gets there.
    int32_t result = CPvWMA_Decoder::kExecuteOk;
    for (int step = 0; step < 2 && result == CPvWMA_Decoder::kExecuteOk; ++step) {
        result = mDecoder->ExecuteL(mExternal);
        if (mExternal->samplesDecoded != 0) break;
    }
    if (mExternal->samplesDecoded == 0) {
        buffer->release();
        mDrained = true;
        return mEndStatus;
    }
    finishOutput(buffer);
    *out = buffer;
    return OK;
}

status_t WMADecoder::endInput(status_t sourceStatus, MediaBuffer** out) {
    // Before the decoder information nothing is held.
    if (mDecoderInitialized != 1) return sourceStatus;
    mEndStatus = sourceStatus;
    return drain(out);
}

void WMADecoder::takeInputTime(int64_t seekTimeUs) {
    int64_t timeUs = 0;
    const bool timed = inputTime(seekTimeUs, &timeUs);
    mExternal->inputTimed = timed ? 1 : 0;
    mExternal->inputTimeUs = timeUs;
    if (!timed) return;
    // The decoder information holds no audio: its time is no base.
    if (mAnchorTimeUs == kTimeBaseFromInput && mDecoderInitialized == 1) {
        restartTimeBase(timeUs);
        mNextResyncTimeUs = timeUs;
    }
    mLastInputTimeUs = timeUs;
}

status_t WMADecoder::read(MediaBuffer** out, const ReadOptions* options) {
    *out = nullptr;

    const int64_t seekTimeUs = takeSeekRequest(options);
    if (seekTimeUs >= 0) {
        mAnchorTimeUs = kTimeBaseFromInput;
        wmaPcmClockSeek(&mPcmClock);
        if (mDecoderInitialized == 1) mDecoder->StopL();
        WMADataResetFraming(mExternal);
        mEndStatus = OK;
        mDrained = false;
    }

    if (mInputBuffer == nullptr) {
        if (mEndStatus != OK) return drain(out);
        status_t err = readInput(options);
        if (err != OK) return endInput(err, out);
        takeInputTime(seekTimeUs);
    }

    MediaBuffer* buffer;
    status_t err = mBufferGroup->acquire_buffer(&buffer);
    if (err != OK) return err;

    const size_t offset = mInputBuffer->range_offset();
    const size_t length = mInputBuffer->range_length();
    mExternal->inputBuffer = static_cast<uint8_t*>(mInputBuffer->data()) + offset;
    mExternal->inputLength = static_cast<uint32_t>(length);

    if (mDecoderInitialized == 0) return takeUpDecoderInfo(buffer, out);

    mExternal->outputBuffer = static_cast<int16_t*>(buffer->data());
    if (mExternal->inputLength != 0) {
        // A failed step leaves the stream layer to move on at the next
        // block; the buffer carries whatever PCM came out.
        mDecoder->ExecuteL(mExternal);
    } else {
        // An empty buffer has nothing to decode. Handing it on would tell the
        // core that the input has ended, which only the source's end may do.
        mExternal->samplesDecoded = 0;
    }

    if (mExternal->inputLength != 0) {
        mInputBuffer->set_range(offset + (length - mExternal->inputLength), mExternal->inputLength);
    } else {
        releaseInput();
    }

    finishOutput(buffer);
    *out = buffer;

    // The input times are re-anchored whichever times stamp the output, so
    // that they are ready should the core's times be given up.
    if (mNextResyncTimeUs < mLastInputTimeUs && mExternal->inputLength == 0) {
        restartTimeBase(mLastInputTimeUs);
        mNextResyncTimeUs += kResyncIntervalUs;
    }
    return OK;
}

}  // namespace android
