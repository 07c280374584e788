// The multichannel frame entry: decodes every element of the frame and
// delivers the front pair with the front centre mixed in at half level.
//
// The front centre and the front pair are found by their positions in the
// decoded channel layout, which covers channel configurations 3 to 7 and
// program configurations alike. A layout without a front pair takes its
// first two channels that are neither the centre nor LFE as the pair; a
// layout without a front centre passes the pair through unscaled, since
// there is nothing to mix into it.

#include "aacdec/SixChannelMix.h"
#include "aacengine/AacDecoderExternal.h"
#include "aacengine/AacEngineUnits.h"

namespace {

struct tFrontChannels {
    int32_t left;
    int32_t right;
    // -1 when nothing is mixed in.
    int32_t centre;
};

tFrontChannels findFrontChannels(const tAacDecodedUnit* unit) {
    tFrontChannels front;
    front.centre = aacEngineFindChannel(unit, AAC_CHANNEL_FRONT_CENTRE);
    front.left = aacEngineFindChannel(unit, AAC_CHANNEL_FRONT_LEFT);
    front.right = aacEngineFindChannel(unit, AAC_CHANNEL_FRONT_RIGHT);
    if (front.left >= 0 && front.right >= 0) {
        return front;
    }
    int32_t found[2] = {-1, -1};
    int32_t count = 0;
    for (int32_t channel = 0; channel < unit->channels && count < 2; ++channel) {
        const tAacChannelPosition position = aacEngineChannelPosition(unit, channel);
        if (position != AAC_CHANNEL_FRONT_CENTRE && position != AAC_CHANNEL_LFE) {
            found[count++] = channel;
        }
    }
    if (count == 0) {
        // Only a centre (or nothing but LFE): it is the output, in both channels.
        const int32_t only = front.centre >= 0 ? front.centre : 0;
        return {only, only, -1};
    }
    front.left = found[0];
    front.right = count == 2 ? found[1] : found[0];
    return front;
}

}  // namespace

extern "C" int32_t PVMP4AudioDecodeFrameSixChannel(tAacDecoderExternal* ext, void* state) {
    tAacDecodedUnit unit;
    const int32_t status = aacEngineDecodeUnit(ext, state, &unit);
    if (status != AAC_ENGINE_SUCCESS) {
        return status;
    }
    const tFrontChannels front = findFrontChannels(&unit);
    int16_t left[kAacMaxFramePairs];
    int16_t right[kAacMaxFramePairs];
    aacEngineToPcm16(unit.planes[front.left], left, unit.samples);
    aacEngineToPcm16(unit.planes[front.right], right, unit.samples);
    if (unit.channels > 2 && front.centre >= 0) {
        int16_t centre[kAacMaxFramePairs];
        aacEngineToPcm16(unit.planes[front.centre], centre, unit.samples);
        android::sixChannelMixCentre(centre, left, right, unit.samples);
    }
    if (unit.firstFrame) {
        // The channels of the last element delivered: the front pair.
        ext->streamChannels = front.left != front.right ? 2 : 1;
    }
    aacEngineWritePairs(ext, left, right, unit.samples);
    return AAC_ENGINE_SUCCESS;
}
