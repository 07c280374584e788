#include "CodecConfig.h"

#include <cstring>

#include "BitReader.h"

namespace {

struct tBitWriter {
    uint8_t* out;
    int64_t capacityBits;
    int64_t position;
};

void bitWriterPut(tBitWriter* writer, uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        if (writer->position >= writer->capacityBits) {
            return;
        }
        if ((value >> i) & 1u) {
            writer->out[writer->position >> 3] |=
                static_cast<uint8_t>(0x80u >> (writer->position & 7));
        }
        ++writer->position;
    }
}

void copyBits(tBitWriter* writer, const uint8_t* data, int64_t fromBit, int64_t toBit) {
    tBitReader reader;
    reader.data = data;
    reader.lengthBits = toBit;
    reader.position = fromBit;
    reader.overrun = false;
    while (reader.position < toBit) {
        const int chunk =
            toBit - reader.position >= 16 ? 16 : static_cast<int>(toBit - reader.position);
        bitWriterPut(writer, bitReaderRead(&reader, chunk), chunk);
    }
}

const uint32_t kSbrSyncExtension = 0x2B7;
const uint32_t kObjectTypeSbr = 5;

}  // namespace

int32_t aacBuildCodecConfig(const uint8_t* data, int64_t startBit, const tAacStreamConfig* config,
                            uint8_t* out, int32_t capacity) {
    std::memset(out, 0, static_cast<size_t>(capacity));
    tBitWriter writer = {out, static_cast<int64_t>(capacity) * 8, 0};
    if (config->sbrEnabled) {
        copyBits(&writer, data, startBit, config->endBit);
    } else {
        bitWriterPut(&writer, static_cast<uint32_t>(config->audioObjectType), 5);
        bitWriterPut(&writer, static_cast<uint32_t>(config->samplingIndex), 4);
        bitWriterPut(&writer, static_cast<uint32_t>(config->channelConfiguration), 4);
        copyBits(&writer, data, config->gaStartBit, config->pceAlignBit);
        if (config->channelConfiguration == 0 && (writer.position & 7) != 0) {
            writer.position += 8 - (writer.position & 7);
        }
        copyBits(&writer, data, config->pceResumeBit, config->gaEndBit);
        bitWriterPut(&writer, kSbrSyncExtension, 11);
        bitWriterPut(&writer, kObjectTypeSbr, 5);
        bitWriterPut(&writer, 0, 1);  // sbrPresentFlag
    }
    return static_cast<int32_t>((writer.position + 7) >> 3);
}
