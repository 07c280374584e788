/*
 * Builds the codec's configuration by copying the parsed bits or, with SBR off, by re-encoding the
 * core header and appending an SBR-absent extension.
 */
#include "CodecConfig.h"

#include <cstring>

#include "BitWriter.h"

namespace {

const uint32_t kSbrSyncExtension = 0x2B7;
const uint32_t kObjectTypeSbr = 5;

}  // namespace

int32_t aacBuildCodecConfig(const uint8_t* data, int64_t startBit, const tAacStreamConfig* config,
                            uint8_t* out, int32_t capacity) {
    // bitWriterPut only sets one bits, so skipped padding relies on this clearing.
    std::memset(out, 0, static_cast<size_t>(capacity));
    tBitWriter writer = {out, static_cast<int64_t>(capacity) * 8, 0};
    if (config->sbrEnabled) {
        bitWriterCopy(&writer, data, startBit, config->endBit);
    } else {
        bitWriterPut(&writer, static_cast<uint32_t>(config->audioObjectType), 5);
        bitWriterPut(&writer, static_cast<uint32_t>(config->samplingIndex), 4);
        bitWriterPut(&writer, static_cast<uint32_t>(config->channelConfiguration), 4);
        bitWriterCopy(&writer, data, config->gaStartBit, config->pceAlignBit);
        // The rebuilt header can shift the element's comment, whose alignment counts from the
        // configuration's start, so padding is recomputed, not copied.
        if (config->channelConfiguration == 0 && (writer.position & 7) != 0) {
            writer.position += 8 - (writer.position & 7);
        }
        bitWriterCopy(&writer, data, config->pceResumeBit, config->gaEndBit);
        bitWriterPut(&writer, kSbrSyncExtension, 11);
        bitWriterPut(&writer, kObjectTypeSbr, 5);
        bitWriterPut(&writer, 0, 1);  // sbrPresentFlag
    }
    // Rounds up: 13 header, 3 GASpecificConfig and 17 extension bits make 33, hence 5 bytes.
    return static_cast<int32_t>((writer.position + 7) >> 3);
}
