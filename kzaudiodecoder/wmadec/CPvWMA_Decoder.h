#pragma once

#include <cstdint>

#include "wmadec/WmaExternal.h"
#include "wmadec/WmaStreamLayer.h"

namespace android {

// Drives the WMA stream layer for WMADecoder: owns the staging area the
// core's input is copied into and the stream record, and offers start,
// execute, reset and terminate over the shared record.
class CPvWMA_Decoder {
public:
    // Results of ExecuteL.
    enum : int32_t {
        kExecuteOk = 0,
        kExecuteCoreDone = 10,
        kExecuteFailed = 20,
    };

    // Null when memory is short.
    static CPvWMA_Decoder* NewL();
    ~CPvWMA_Decoder();

    // Allocates the staging area and a PCM area of the wrapper's own on
    // request, and creates and initialises the stream from the decoder
    // information in ext on request. 0, or -1 on failure.
    int32_t StartL(tPVWMADecoderExternal* ext, bool allocateStaging, bool allocatePcm,
                   bool initialise);
    // The two starts the decoder source makes, output always in its own
    // buffer: the staging area when the source starts, then the stream from
    // the decoder information of its first buffer.
    int32_t StartStagingL(tPVWMADecoderExternal* ext);
    int32_t StartStreamL(tPVWMADecoderExternal* ext);
    // Decodes until one frame of PCM is out or the input is used up.
    int32_t ExecuteL(tPVWMADecoderExternal* ext);
    // Both reset the stream for a seek, when there is one.
    void StopL();
    void ResetDecoderL();
    // Closes the stream and releases the areas; harmless when repeated.
    void TerminateDecoderL();

private:
    CPvWMA_Decoder();
    void releasePcmBuffer();

    bool iOwnPcmBuffer;
    uint8_t* iStagingBuffer;
    uint8_t* iPcmBuffer;
    tWMAFileHdrStateInternal* iStreamHandle;

    CPvWMA_Decoder(const CPvWMA_Decoder&) = delete;
    CPvWMA_Decoder& operator=(const CPvWMA_Decoder&) = delete;
};

// The plain functions below the class: they hold the stream handle and
// translate between the wrapper and the stream layer's operations.

// Results of wma_decoder_dec.
enum : uint32_t {
    kWmaDecGoOn = 0,      // PCM is out, or the input is used up
    kWmaDecCoreDone = 1,  // the core has nothing more to give
    kWmaDecFailed = 2,
};

// Creates and initialises the stream from the decoder information that ext
// designates, and reports the stream's parameters in ext.
uint32_t wma_decoder_init(tWMAFileHdrStateInternal** handle, tPVWMADecoderExternal* ext);

// Decodes until one pull yields PCM (at most frameSamples samples per
// channel, into outputBuffer) or the input is used up.
uint32_t wma_decoder_dec(tWMAFileHdrStateInternal** handle, tPVWMADecoderExternal* ext);

// Resets the stream for a seek.
uint32_t wma_decoder_reset(tWMAFileHdrStateInternal** handle);

// Closes the stream and empties the handle.
uint32_t wma_decoder_close(tWMAFileHdrStateInternal** handle);

}  // namespace android
