#include "aacdec/PvFrameDecoder.h"

#include "framework/Check.h"

// The frame count's check belongs to the decoder's own checks.
#define LOG_TAG "AACDecoder"
#define KZ_CHECK_SOURCE "frameworks/av/media/libstagefright/kzaudiodecoder/aacdec/AACDecoder"

namespace android {

namespace {

constexpr int32_t kObjectTypeAacLc = 2;
constexpr int32_t kObjectTypeAacLtp = 4;

}  // namespace

bool PvFrameDecoder::decodeFrame(tAacDecoderExternal* ext, void* engineState, size_t capacity,
                                 tAacFrame* frame) {
    const int32_t status = ext->multichannelStream
                               ? PVMP4AudioDecodeFrameSixChannel(ext, engineState)
                               : PVMP4AudioDecodeFrame(ext, engineState);
    // A frame the engine cannot decode is skipped without a word.
    if (status != 0) return false;

    countFrame(ext, frame);
    frame->status = 0;
    frame->samplesPerChannel = static_cast<uint32_t>(mUpsamplingFactor * ext->frameLength);
    frame->outputBytes = static_cast<size_t>(ext->outputChannels) * frame->samplesPerChannel * 2;
    if (frame->outputBytes > capacity) frame->outputBytes = capacity;
    return true;
}

void PvFrameDecoder::countFrame(tAacDecoderExternal* ext, tAacFrame* frame) {
    ++mNumDecodedBuffers;
    CHECK_AT(339, mNumDecodedBuffers > 0);

    frame->setsOutputRate = mNumDecodedBuffers == 1;
    if (mNumDecodedBuffers == 1) {
        mUpsamplingFactor = ext->upsamplingFactor;
    } else if (mNumDecodedBuffers == 2) {
        // SBR data is ignored from now on where it cannot match the output
        // length chosen by the first frame.
        const int32_t type = ext->extendedObjectType;
        const bool plainCore = type == kObjectTypeAacLc || type == kObjectTypeAacLtp;
        if ((plainCore && mUpsamplingFactor == 2) || (!plainCore && mUpsamplingFactor == 1)) {
            ext->aacPlusEnabled = false;
        }
    }
}

}  // namespace android
