#include "aacdec/AACDecoder.h"

#include <cstdlib>
#include <cstring>

#include "DecoderCreators.h"
#include "aacdec/FaadFrameDecoder.h"
#include "aacdec/PvFrameDecoder.h"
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

const LifecycleCheckSites kCheckSites = {LOG_TAG, KZ_CHECK_SOURCE, 176, 193, 235, 268};

}  // namespace

// The engine works in the block the caller allocates and frees, and needs no
// release. The desktop's engine keeps libavcodec objects outside the block
// and frees them here; a device's has no such entry, so the reference is weak
// and null there, and the plugin links and runs without it.
extern "C" void kzAacEngineReleaseState(void* state) __attribute__((weak));

namespace {

// Frees what an engine keeps outside the state block, where it keeps any.
void releaseOutsideBlock(void* engineState) {
    if (kzAacEngineReleaseState != nullptr) kzAacEngineReleaseState(engineState);
}

}  // namespace

sp<MediaSource> createAACDecoder(const sp<MediaSource>& source) { return new AACDecoder(source); }

AACDecoder::AACDecoder(const sp<MediaSource>& source)
    : DecoderSource(source, kCheckSites),
      mExternal(new tAacDecoderExternal),
      mEngineState(nullptr),
      mInitCheck(OK),
      mFrameDecoder(nullptr) {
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
    // A decoder set up again after a stop replaces its frame decoder.
    mFrameDecoder.reset();
    mConfig.assign(config, config + length);
    mExternal->inputBuffer = mConfig.data();
    mExternal->inputLength = static_cast<int32_t>(mConfig.size());
    if (PVMP4AudioDecoderConfig(mExternal, mEngineState) == 0) {
        mFrameDecoder.reset(new PvFrameDecoder);
        return OK;
    }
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
    releaseOutsideBlock(mEngineState);
    clearExternal();
    if (!initEngineState()) return false;
    mExternal->inputBuffer = mConfig.data();
    mExternal->inputLength = static_cast<int32_t>(mConfig.size());
    return PVMP4AudioDecoderConfig(mExternal, mEngineState) == 0;
}

status_t AACDecoder::initFaad(const uint8_t* config, size_t length) {
    __android_log_print(KZ_LOG_INFO, LOG_TAG, "Try Faad Decoder.\n");
    // A library that refuses the stream stays open until the decoder goes.
    FaadFrameDecoder* faad = new FaadFrameDecoder;
    mFrameDecoder.reset(faad);

    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    if (!faad->configure(config, length, &sampleRate, &channels)) {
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
    releaseOutsideBlock(mEngineState);
    free(mEngineState);
    mEngineState = nullptr;
}

status_t AACDecoder::prepareStart(size_t* outputBytes) {
    // stop freed the engine state; a restarted decoder sets itself up anew.
    if (mEngineState == nullptr && mInitCheck == OK) mInitCheck = initCheck();
    *outputBytes = kOutputBufferSize;
    return OK;
}

void AACDecoder::onStop() { freeEngineState(); }

status_t AACDecoder::decodeNextFrame(MediaBuffer** out, const ReadOptions* options,
                                     int64_t seekTimeUs, tAacFrame* frame) {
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

        if (mFrameDecoder->decodeFrame(mExternal, mEngineState, buffer->size(), frame)) {
            *out = buffer;
            return OK;
        }
        // A dropped frame takes the rest of its buffer with it; decoding goes
        // on with the next one.
        releaseInput();
        buffer->release();
    }
}

status_t AACDecoder::takeOutputRate() {
    int32_t sampleRate;
    CHECK_AT(344, mMeta->findInt32(kKeySampleRate, &sampleRate));
    if (mExternal->outputSampleRate == sampleRate) return OK;
    mMeta->setInt32(kKeySampleRate, mExternal->outputSampleRate);
    // The next read decodes the same access unit again. Its first decode has
    // already moved the engine's history on (overlap, and the SBR and PS
    // state that a history reset keeps), which would shift every later
    // frame: the engine starts afresh.
    if (!restartEngine()) mInitCheck = UNKNOWN_ERROR;
    return INFO_FORMAT_CHANGED;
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
    tAacFrame frame{};
    status_t err = decodeNextFrame(&buffer, seekOptions, seekTimeUs, &frame);
    if (err != OK) return err;

    if (frame.setsOutputRate) {
        err = takeOutputRate();
        if (err != OK) {
            buffer->release();
            return err;
        }
    }

    advanceInput(mExternal->inputUsedBytes);

    const size_t outputBytes = frame.outputBytes;
    const uint32_t samplesPerChannel = frame.samplesPerChannel;
    if (frame.status != 0) {
        // A frame handed out despite failing is silence, without the rest of
        // its input.
        __android_log_print(KZ_LOG_ERROR, LOG_TAG,
                            "AAC decoder returned error %d, substituting silence", frame.status);
        memset(buffer->data(), 0, outputBytes);
        releaseInput();
    }

    buffer->set_range(0, outputBytes);
    stampOutput(buffer, mExternal->outputSampleRate, samplesPerChannel);

    *out = buffer;
    return OK;
}

}  // namespace android
