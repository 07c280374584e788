#pragma once

#include <cstdint>

#include "wmadec/WmaExternal.h"
#include "wmadec/WmaStreamLayer.h"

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
