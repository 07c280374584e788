// The one- and two-channel frame entry.

#include "aacengine/AacDecoderExternal.h"
#include "aacengine/AacEngineUnits.h"

extern "C" int32_t PVMP4AudioDecodeFrame(tAacDecoderExternal* ext, void* state) {
    tAacDecodedUnit unit;
    const int32_t status = aacEngineDecodeUnit(ext, state, &unit);
    if (status != AAC_ENGINE_SUCCESS) {
        return status;
    }
    if (unit.channels > 2) {
        // LFE and further channels belong to the multichannel entry.
        return AAC_ENGINE_UNSUPPORTED_ELEMENT;
    }
    const float* left = unit.planes[0];
    const float* right = unit.channels == 2 ? unit.planes[1] : left;
    aacEngineWriteFloatPairs(ext, left, right, unit.samples);
    return AAC_ENGINE_SUCCESS;
}
