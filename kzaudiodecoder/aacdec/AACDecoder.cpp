#include "aacdec/AACDecoder.h"

#include <cstdlib>
#include <cstring>

#include "DecoderCreators.h"
#include "aacdec/FaadFallback.h"
#include "framework/Check.h"
#include "framework/ESDS.h"
#include "framework/Log.h"

#define LOG_TAG "AACDecoder"
#define KZ_CHECK_SOURCE "frameworks/av/media/libstagefright/kzaudiodecoder/aacdec/AACDecoder"

namespace android {

namespace {

// The descriptor's configuration bytes are logged one a line, by position
// from 1, under the first four letters of "specific" (decoder-specific info).
const char kConfigByteLabel[] = "specific";

// One frame of six channels at 2048 samples per channel in 16 bits.
constexpr size_t kOutputBufferSize = 24576;
// The second half of an upsampled frame follows the first 1024 pairs.
constexpr int kOutputPlusOffsetSamples = 2048;
// A rest shorter than this cannot hold an access unit and is dropped.
constexpr size_t kMinInputBytes = 4;

constexpr int32_t kObjectTypeAacLc = 2;
constexpr int32_t kObjectTypeAacLtp = 4;

const LifecycleCheckSites kCheckSites = {LOG_TAG, KZ_CHECK_SOURCE, 176, 193, 235, 268};

}  // namespace

sp<MediaSource> createAACDecoder(const sp<MediaSource>& source) { return new AACDecoder(source); }

AACDecoder::AACDecoder(const sp<MediaSource>& source)
    : DecoderSource(source, kCheckSites),
      mExternal(new tAacDecoderExternal),
      mEngineState(nullptr),
      mInitCheck(OK),
      mNumDecodedBuffers(0),
      mUpsamplingFactor(2),
      mUseFaad(0),
      mFaadDecoder(nullptr) {
    sp<MetaData> srcFormat = mSource->getFormat();
    int32_t sampleRate;
    CHECK_AT(58, srcFormat->findInt32(kKeySampleRate, &sampleRate));

    buildOutputFormat(srcFormat, 2, sampleRate);
    mMeta->setCString(kKeyDecoderComponent, "AACDecoder");

    mInitCheck = initCheck();
}

AACDecoder::~AACDecoder() {
    if (mStarted) stop();
    freeEngineState();
    if (mUseFaad) faadClose(mFaadDecoder);
    delete mExternal;
}

void AACDecoder::clearExternal() {
    memset(mExternal, 0, sizeof(*mExternal));
    mExternal->aacPlusEnabled = true;
    mExternal->outputChannels = 2;
}

status_t AACDecoder::initCheck() {
    clearExternal();
    mEngineState = malloc(PVMP4AudioDecoderGetMemRequirements());
    if (mEngineState == nullptr || !initEngineState()) {
        __android_log_print(KZ_LOG_ERROR, LOG_TAG, "Failed to initialize MP4 audio decoder");
        return UNKNOWN_ERROR;
    }

    sp<MetaData> srcFormat = mSource->getFormat();
    uint32_t type;
    const void* data;
    size_t size;
    if (srcFormat->findData(kKeyESDS, &type, &data, &size)) {
        // The parser owns the bytes it hands out, so it lives until both
        // engines have seen them.
        ESDS esds(data, size);
        const void* config = nullptr;
        size_t length = 0;
        if (esds.InitCheck() != OK || esds.getCodecSpecificInfo(&config, &length) != OK) {
            // A damaged descriptor configures nothing: the track is refused
            // rather than decoded from bytes that are not its configuration.
            __android_log_print(KZ_LOG_ERROR, LOG_TAG,
                                "malformed ESDS, so aac audio stream cannot be configured");
            return ERROR_UNSUPPORTED;
        }
        const uint8_t* bytes = static_cast<const uint8_t*>(config);
        for (size_t i = 0; i < length; ++i) {
            __android_log_print(KZ_LOG_ERROR, LOG_TAG, "%.4s[%d] = 0x%x", kConfigByteLabel,
                                static_cast<int>(i + 1), bytes[i]);
        }
        return configure(bytes, length);
    }
    if (srcFormat->findData(kKeyAacInfo, &type, &data, &size)) {
        return configure(static_cast<const uint8_t*>(data), size);
    }
    return configure(nullptr, 0);
}

status_t AACDecoder::configure(const uint8_t* config, size_t length) {
    mConfig.assign(config, config + length);
    mExternal->inputBuffer = mConfig.data();
    mExternal->inputLength = static_cast<int32_t>(mConfig.size());
    if (PVMP4AudioDecoderConfig(mExternal, mEngineState) == 0) return OK;
    return initFaad(mConfig.data(), mConfig.size());
}

bool AACDecoder::initEngineState() {
    if (PVMP4AudioDecoderInitLibrary(mExternal, mEngineState) == 0) return true;
    // A block the engine did not take holds nothing to release.
    free(mEngineState);
    mEngineState = nullptr;
    return false;
}

bool AACDecoder::restartEngine() {
    PVMP4AudioDecoderReleaseLibrary(mEngineState);
    clearExternal();
    if (!initEngineState()) return false;
    mExternal->inputBuffer = mConfig.data();
    mExternal->inputLength = static_cast<int32_t>(mConfig.size());
    return PVMP4AudioDecoderConfig(mExternal, mEngineState) == 0;
}

status_t AACDecoder::initFaad(const uint8_t* config, size_t length) {
    __android_log_print(KZ_LOG_INFO, LOG_TAG, "Try Faad Decoder.\n");
    mUseFaad = 1;
    // A decoder set up again after a stop replaces the library instance.
    faadClose(mFaadDecoder);
    mFaadDecoder = nullptr;

    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    if (!faadOpen(config, length, &mFaadDecoder, &sampleRate, &channels)) {
        __android_log_print(KZ_LOG_INFO, LOG_TAG, "aacdecoder can't support this stream");
        return ERROR_UNSUPPORTED;
    }
    mExternal->outputSampleRate = static_cast<int32_t>(sampleRate);
    mMeta->setInt32(kKeyChannelCount, static_cast<int32_t>(channels));
    mMeta->setInt32(kKeySampleRate, static_cast<int32_t>(sampleRate));
    __android_log_print(KZ_LOG_INFO, LOG_TAG, "samplerate = %d, channels = %d",
                        static_cast<int>(sampleRate), static_cast<int>(channels));
    return OK;
}

void AACDecoder::freeEngineState() {
    if (mEngineState == nullptr) return;
    PVMP4AudioDecoderReleaseLibrary(mEngineState);
    free(mEngineState);
    mEngineState = nullptr;
}

status_t AACDecoder::prepareStart(size_t* outputBytes) {
    // stop freed the engine state; a restarted decoder sets itself up anew.
    if (mEngineState == nullptr && mInitCheck == OK) mInitCheck = initCheck();
    mNumDecodedBuffers = 0;
    mUpsamplingFactor = 2;
    *outputBytes = kOutputBufferSize;
    return OK;
}

void AACDecoder::onStop() { freeEngineState(); }

status_t AACDecoder::decodeNextFrame(MediaBuffer** out, const ReadOptions* options,
                                     int64_t seekTimeUs, tFaadFrame* faadFrame) {
    for (;;) {
        if (mInputBuffer == nullptr) {
            status_t err = readInput(options);
            // Only the first source read of a seeking call carries the seek.
            options = nullptr;
            if (err != OK) return err;
            // Every input time that is not the base's starts a new run.
            int64_t timeUs;
            if (inputTime(seekTimeUs, &timeUs) && timeUs != mAnchorTimeUs) {
                restartTimeBase(timeUs);
            }
        }

        MediaBuffer* buffer = nullptr;
        CHECK_EQ_AT(273, "CHECK_EQ( mBufferGroup->acquire_buffer(&buffer),(status_t)OK)",
                    mBufferGroup->acquire_buffer(&buffer), (status_t)OK);

        mExternal->inputBuffer =
            static_cast<const uint8_t*>(mInputBuffer->data()) + mInputBuffer->range_offset();
        mExternal->inputLength = static_cast<int32_t>(mInputBuffer->range_length());
        mExternal->inputUsedBytes = 0;
        mExternal->inputUsedBits = 0;
        mExternal->outputBuffer = static_cast<int16_t*>(buffer->data());
        mExternal->outputBufferPlus = mExternal->outputBuffer + kOutputPlusOffsetSamples;

        if (mUseFaad) {
            faadDecodeFrame(mFaadDecoder, mExternal->inputBuffer,
                            static_cast<size_t>(mExternal->inputLength),
                            static_cast<uint8_t*>(buffer->data()), buffer->size(), faadFrame);
            mExternal->inputUsedBytes = static_cast<int32_t>(faadFrame->consumedBytes);
            *out = buffer;
            return OK;
        }

        const int32_t status = mExternal->multichannelStream
                                   ? PVMP4AudioDecodeFrameSixChannel(mExternal, mEngineState)
                                   : PVMP4AudioDecodeFrame(mExternal, mEngineState);
        if (status == 0) {
            *out = buffer;
            return OK;
        }
        // A frame the engine cannot decode is skipped with the rest of its
        // buffer; decoding goes on with the next one.
        releaseInput();
        buffer->release();
    }
}

status_t AACDecoder::afterPvFrame() {
    ++mNumDecodedBuffers;
    CHECK_AT(339, mNumDecodedBuffers > 0);

    if (mNumDecodedBuffers == 1) {
        mUpsamplingFactor = mExternal->upsamplingFactor;
        int32_t sampleRate;
        CHECK_AT(344, mMeta->findInt32(kKeySampleRate, &sampleRate));
        if (mExternal->outputSampleRate != sampleRate) {
            mMeta->setInt32(kKeySampleRate, mExternal->outputSampleRate);
            // The next read decodes the same access unit again. Its first
            // decode has already moved the engine's history on (overlap,
            // and the SBR and PS state that a history reset keeps), which
            // would shift every later frame: the engine starts afresh.
            if (!restartEngine()) mInitCheck = UNKNOWN_ERROR;
            return INFO_FORMAT_CHANGED;
        }
    } else if (mNumDecodedBuffers == 2) {
        // SBR data is ignored from now on where it cannot match the output
        // length chosen by the first frame.
        const int32_t type = mExternal->extendedObjectType;
        const bool plainCore = type == kObjectTypeAacLc || type == kObjectTypeAacLtp;
        if ((plainCore && mUpsamplingFactor == 2) || (!plainCore && mUpsamplingFactor == 1)) {
            mExternal->aacPlusEnabled = false;
        }
    }
    return OK;
}

void AACDecoder::advanceInput(int32_t usedBytes) {
    if (mInputBuffer == nullptr) return;
    const size_t length = mInputBuffer->range_length();
    size_t used = usedBytes > 0 ? static_cast<size_t>(usedBytes) : 0;
    // A decoder never moves past the bytes it was given.
    if (used > length) used = length;
    mInputBuffer->set_range(mInputBuffer->range_offset() + used, length - used);
    if (mInputBuffer->range_length() < kMinInputBytes) releaseInput();
}

status_t AACDecoder::read(MediaBuffer** out, const ReadOptions* options) {
    if (mInitCheck != OK) {
        __android_log_print(KZ_LOG_ERROR, LOG_TAG, "mInitCheck is not OK, so end aac audio stream");
        return ERROR_END_OF_STREAM;
    }
    *out = nullptr;

    // A seek keeps the time base: the next input time that differs from it
    // starts a new one.
    const int64_t seekTimeUs = takeSeekRequest(options);
    if (seekTimeUs >= 0) PVMP4AudioDecoderResetBuffer(mEngineState);
    const ReadOptions* seekOptions = seekTimeUs >= 0 ? options : nullptr;

    MediaBuffer* buffer = nullptr;
    tFaadFrame faadFrame{};
    status_t err = decodeNextFrame(&buffer, seekOptions, seekTimeUs, &faadFrame);
    if (err != OK) return err;

    if (!mUseFaad) {
        err = afterPvFrame();
        if (err != OK) {
            buffer->release();
            return err;
        }
    }

    advanceInput(mExternal->inputUsedBytes);

    size_t outputBytes;
    uint32_t samplesPerChannel;
    if (mUseFaad) {
        outputBytes = faadFrame.outputBytes;
        samplesPerChannel = faadSamplesPerChannel(faadFrame);
        if (faadFrame.status != 0) {
            __android_log_print(KZ_LOG_ERROR, LOG_TAG,
                                "AAC decoder returned error %d, substituting silence",
                                faadFrame.status);
            memset(buffer->data(), 0, outputBytes);
            releaseInput();
        }
    } else {
        samplesPerChannel = static_cast<uint32_t>(mUpsamplingFactor * mExternal->frameLength);
        outputBytes = static_cast<size_t>(mExternal->outputChannels) * samplesPerChannel * 2;
        if (outputBytes > buffer->size()) outputBytes = buffer->size();
    }

    buffer->set_range(0, outputBytes);
    stampOutput(buffer, mExternal->outputSampleRate, samplesPerChannel);

    *out = buffer;
    return OK;
}

}  // namespace android
