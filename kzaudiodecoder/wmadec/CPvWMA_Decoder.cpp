#include "wmadec/CPvWMA_Decoder.h"

#include <cstdlib>
#include <new>

#include "wmadec/WmaDecoderGlue.h"

namespace {

// One pull of the widest frame: 2048 samples per channel, 2 channels, 16 bits.
constexpr size_t kPcmBufferBytes = 2048 * 2 * sizeof(int16_t);

}  // namespace

CPvWMA_Decoder* CPvWMA_Decoder::NewL() { return new (std::nothrow) CPvWMA_Decoder(); }

CPvWMA_Decoder::CPvWMA_Decoder()
    : iOwnPcmBuffer(false), iStagingBuffer(nullptr), iPcmBuffer(nullptr), iStreamHandle(nullptr) {}

CPvWMA_Decoder::~CPvWMA_Decoder() {
    free(iStagingBuffer);
    releasePcmBuffer();
}

void CPvWMA_Decoder::releasePcmBuffer() {
    if (iOwnPcmBuffer) free(iPcmBuffer);
    iPcmBuffer = nullptr;
}

int32_t CPvWMA_Decoder::StartL(tPVWMADecoderExternal* ext, bool allocateStaging, bool allocatePcm,
                               bool initialise) {
    releasePcmBuffer();
    iOwnPcmBuffer = allocatePcm;

    if (allocateStaging) {
        free(iStagingBuffer);
        iStagingBuffer = static_cast<uint8_t*>(malloc(kWmaStagingCapacity));
        if (iStagingBuffer == nullptr) return -1;
        ext->chunkLength = kWmaStagingCapacity;
        ext->stagingBuffer = iStagingBuffer;
    }
    if (allocatePcm) {
        iPcmBuffer = static_cast<uint8_t*>(malloc(kPcmBufferBytes));
        if (iPcmBuffer == nullptr) return -1;
    }
    ext->outputBuffer = reinterpret_cast<int16_t*>(iPcmBuffer);

    if (initialise && wma_decoder_init(&iStreamHandle, ext) != 0) return -1;
    if (ext->blockAlign > kWmaStagingCapacity) ext->blockAlignTooLarge = 1;
    return 0;
}

int32_t CPvWMA_Decoder::ExecuteL(tPVWMADecoderExternal* ext) {
    switch (wma_decoder_dec(&iStreamHandle, ext)) {
        case kWmaDecGoOn:
            return kExecuteOk;
        case kWmaDecCoreDone:
            return kExecuteCoreDone;
        default:
            return kExecuteFailed;
    }
}

void CPvWMA_Decoder::StopL() {
    if (iStreamHandle != nullptr) wma_decoder_reset(&iStreamHandle);
}

void CPvWMA_Decoder::ResetDecoderL() { StopL(); }

void CPvWMA_Decoder::TerminateDecoderL() {
    if (iStreamHandle != nullptr) wma_decoder_close(&iStreamHandle);
    free(iStagingBuffer);
    iStagingBuffer = nullptr;
    releasePcmBuffer();
}
