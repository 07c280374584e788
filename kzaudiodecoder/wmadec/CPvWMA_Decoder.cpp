/*
 * Runs a stream from start to close over the shared record ext. StartL sets up the areas and can
 * open the stream; ExecuteL then decodes one step through wma_decoder_dec, which alternates
 * feeding input with pulling PCM and leaves the count and time in ext. The stream must be open
 * before ExecuteL, and TerminateDecoderL must close it before destruction. The handle goes to init
 * and close by address, so that the stream layer can fill and empty it.
 */
#include "wmadec/CPvWMA_Decoder.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace android {

namespace {

// One pull of the widest frame: 2048 samples per channel, 2 channels, 16 bits.
constexpr size_t kPcmBufferBytes = 2048 * 2 * sizeof(int16_t);

// Samples per channel of one WMA frame, by sample rate.
struct FrameLength {
    uint32_t fromRate;
    uint32_t samples;
};

// Rows must stay in descending rate order, because the search takes the first one whose fromRate
// is not above the rate.
const FrameLength kFrameLengths[] = {
    {32000, 2048},
    {22050, 1024},
    {0, 512},
};

// The last row, from 0 Hz, ends the search.
uint32_t frameSamplesFor(uint32_t sampleRate) {
    // The bound is inclusive: 32000 Hz gives 2048, 24000 Hz gives 1024 and 16000 Hz gives 512.
    const FrameLength* row = kFrameLengths;
    while (sampleRate < row->fromRate) ++row;
    return row->samples;
}

}  // namespace

CPvWMA_Decoder* CPvWMA_Decoder::NewL() { return new (std::nothrow) CPvWMA_Decoder(); }

CPvWMA_Decoder::CPvWMA_Decoder()
    : iOwnPcmBuffer(false), iStagingBuffer(nullptr), iPcmBuffer(nullptr), iStreamHandle(nullptr) {}

CPvWMA_Decoder::~CPvWMA_Decoder() {
    // Frees only the memory areas; the stream itself is closed in TerminateDecoderL.
    free(iStagingBuffer);
    releasePcmBuffer();
}

void CPvWMA_Decoder::releasePcmBuffer() {
    if (iOwnPcmBuffer) free(iPcmBuffer);
    iPcmBuffer = nullptr;
}

int32_t CPvWMA_Decoder::StartL(tPVWMADecoderExternal* ext, bool allocateStaging, bool allocatePcm,
                               bool initialise) {
    // Must precede the change of iOwnPcmBuffer, whose old value decides whether the old area is
    // freed.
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
    // Null unless allocatePcm was set, so the caller then has to supply outputBuffer before each
    // ExecuteL.
    ext->outputBuffer = reinterpret_cast<int16_t*>(iPcmBuffer);

    if (initialise && wma_decoder_init(&iStreamHandle, ext) != 0) return -1;
    // Has to follow the initialisation, which clears this flag; an oversized block is reported
    // here without failing the start.
    if (ext->blockAlign > kWmaStagingCapacity) ext->blockAlignTooLarge = 1;
    return 0;
}

int32_t CPvWMA_Decoder::StartStagingL(tPVWMADecoderExternal* ext) {
    return StartL(ext, true, false, false);
}

int32_t CPvWMA_Decoder::StartStreamL(tPVWMADecoderExternal* ext) {
    return StartL(ext, false, false, true);
}

int32_t CPvWMA_Decoder::ExecuteL(tPVWMADecoderExternal* ext) {
    // kExecuteOk does not promise PCM: with the input used up, samplesDecoded can be 0.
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
    // The close empties the handle, which is what lets a repeated call skip this step.
    if (iStreamHandle != nullptr) wma_decoder_close(&iStreamHandle);
    free(iStagingBuffer);
    iStagingBuffer = nullptr;
    releasePcmBuffer();
}

// The functions over the stream handle: each wrapper step in the stream
// layer's terms.

uint32_t wma_decoder_init(tWMAFileHdrStateInternal** handle, tPVWMADecoderExternal* ext) {
    const uint32_t created = WMAFileDecodeCreate(handle);
    if (created != kWmaFileOk) {
        fprintf(stderr, "** Cannot create the WMA decoder.\n");
        return created;
    }

    PCMFormat pcm{};
    const int32_t status = WMAFileDecodeInitEx(*handle, &pcm, ext);

    // The parameters are copied before status is returned, so on failure ext changes too and only
    // the result tells the cases apart.
    ext->numChannels = (*handle)->nChannels;
    ext->sampleRate = (*handle)->nSamplesPerSec;
    ext->blockAlignTooLarge = 0;
    ext->frameSamples = frameSamplesFor(ext->sampleRate);

    if (status != 0) fprintf(stderr, "** Cannot initialize the WMA decoder.\n");
    return static_cast<uint32_t>(status);
}

uint32_t wma_decoder_dec(tWMAFileHdrStateInternal** handle, tPVWMADecoderExternal* ext) {
    const uint32_t frameSamples = ext->frameSamples;
    ext->samplesDecoded = 0;
    ext->pcmTimed = 0;
    for (;;) {
        const uint32_t step = WMAFileDecodeData(*handle, ext);
        if (step != kWmaFileOk) return step == kWmaFileCoreDone ? kWmaDecCoreDone : kWmaDecFailed;

        const uint32_t pulled = WMAFileGetPCM(*handle, ext->outputBuffer, frameSamples);
        ext->samplesDecoded += pulled;
        if (pulled != 0) {
            const int64_t ticks = (*handle)->pcmTimeStamp;
            ext->pcmTimed = ticks != kWmaNoTime ? 1 : 0;
            // Written even when the core gave no time, so pcmTimeUs counts only while pcmTimed is
            // 1.
            ext->pcmTimeUs = ticks / 10;  // 100 ns ticks
            return kWmaDecGoOn;
        }
        // Input left to stage, or a core that can still decode: go on.
        if (ext->inputLength != 0) continue;
        if ((*handle)->audecState != kAudecStateInput) continue;
        return kWmaDecGoOn;
    }
}

uint32_t wma_decoder_reset(tWMAFileHdrStateInternal** handle) { return WMAFileReset(*handle); }

uint32_t wma_decoder_close(tWMAFileHdrStateInternal** handle) { return WMAFileDecodeClose(handle); }

}  // namespace android
