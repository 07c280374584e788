#include "HeaderConfig.h"

#include <cstring>

#include "AscParser.h"
#include "BitWriter.h"

namespace {

const int32_t kAdtsHeaderBytes = 7;
const int32_t kAdtsCrcBytes = 2;
const uint8_t kAdifId[4] = {'A', 'D', 'I', 'F'};

// The 12-bit syncword 0xFFF.
bool startsWithSyncword(const uint8_t* data, int32_t length) {
    return length >= 2 && data[0] == 0xFF && (data[1] & 0xF0) == 0xF0;
}

// The fields every AudioSpecificConfig made here begins with: the object
// type (a profile is one less), the sampling index, the channel
// configuration and a GASpecificConfig of 1024-sample frames that depends on
// no core coder and has no extension; 16 bits.
void putConfigHead(tBitWriter* writer, uint32_t profile, uint32_t samplingIndex,
                   uint32_t channelConfiguration) {
    bitWriterPut(writer, profile + 1, 5);
    bitWriterPut(writer, samplingIndex, 4);
    bitWriterPut(writer, channelConfiguration, 4);
    bitWriterPut(writer, 0, 3);
}

}  // namespace

bool aacReadAdtsHeader(const uint8_t* data, int32_t length, tAacAdtsHeader* header) {
    if (length < kAdtsHeaderBytes || !startsWithSyncword(data, length)) {
        return false;
    }
    tBitReader reader;
    bitReaderInit(&reader, data, length, 12);
    bitReaderSkip(&reader, 1);  // ID: MPEG-4 or MPEG-2, decoded alike
    const uint32_t layer = bitReaderRead(&reader, 2);
    const bool protectionAbsent = bitReaderRead(&reader, 1) != 0;
    header->profile = static_cast<int32_t>(bitReaderRead(&reader, 2));
    header->samplingIndex = static_cast<int32_t>(bitReaderRead(&reader, 4));
    bitReaderSkip(&reader, 1);  // private bit
    header->channelConfiguration = static_cast<int32_t>(bitReaderRead(&reader, 3));
    bitReaderSkip(&reader, 4);  // original/copy, home, copyright id bit and start
    header->frameBytes = static_cast<int32_t>(bitReaderRead(&reader, 13));
    bitReaderSkip(&reader, 11);  // buffer fullness
    header->rawDataBlocks = static_cast<int32_t>(bitReaderRead(&reader, 2)) + 1;
    header->headerBytes = kAdtsHeaderBytes + (protectionAbsent ? 0 : kAdtsCrcBytes);
    return layer == 0 && header->frameBytes >= header->headerBytes;
}

int32_t aacFindAdtsFrame(const uint8_t* data, int32_t length, tAacAdtsHeader* header) {
    for (int32_t offset = 0; offset + kAdtsHeaderBytes <= length; ++offset) {
        if (!aacReadAdtsHeader(data + offset, length - offset, header)) {
            continue;
        }
        const int64_t next = static_cast<int64_t>(offset) + header->frameBytes;
        if (next + 2 > length ||
            startsWithSyncword(data + next, length - static_cast<int32_t>(next))) {
            return offset;
        }
    }
    return -1;
}

bool aacAdtsToConfig(const tAacAdtsHeader* header, uint8_t* config, int32_t* configBytes) {
    if (header->channelConfiguration == 0) {
        return false;
    }
    std::memset(config, 0, 2);
    tBitWriter writer = {config, 16, 0};
    putConfigHead(&writer, static_cast<uint32_t>(header->profile),
                  static_cast<uint32_t>(header->samplingIndex),
                  static_cast<uint32_t>(header->channelConfiguration));
    *configBytes = 2;
    return true;
}

int32_t aacAdifToConfig(const uint8_t* data, int32_t length, uint8_t* config,
                        int32_t* configBytes) {
    if (length < 4 || std::memcmp(data, kAdifId, sizeof(kAdifId)) != 0) {
        return 0;
    }
    tBitReader reader;
    bitReaderInit(&reader, data, length, 32);
    if (bitReaderRead(&reader, 1)) {  // copyright_id_present
        bitReaderSkip(&reader, 72);
    }
    bitReaderSkip(&reader, 2);  // original_copy, home
    const bool constantRate = bitReaderRead(&reader, 1) == 0;
    bitReaderSkip(&reader, 23);  // bitrate
    const uint32_t elements = bitReaderRead(&reader, 4) + 1;

    // The first program_config_element describes the stream; the fields of
    // the configuration made from it come from its own head.
    std::memset(config, 0, static_cast<size_t>(kAacHeaderConfigCapacity));
    tBitWriter writer = {config, static_cast<int64_t>(kAacHeaderConfigCapacity) * 8, 0};
    for (uint32_t i = 0; i < elements; ++i) {
        if (constantRate) {
            bitReaderSkip(&reader, 20);  // adif_buffer_fullness
        }
        const int64_t start = reader.position;
        tAacStreamConfig pce;
        aacReadProgramConfigElement(&reader, 0, &pce);
        if (reader.overrun) {
            return 0;
        }
        if (i > 0) {
            continue;
        }
        tBitReader head;
        bitReaderInit(&head, data, length, start + 4);
        const uint32_t profile = bitReaderRead(&head, 2);
        const uint32_t samplingIndex = bitReaderRead(&head, 4);
        putConfigHead(&writer, profile, samplingIndex, 0);
        // Within a configuration the comment is aligned from its start.
        bitWriterCopy(&writer, data, start, pce.pceAlignBit);
        if ((writer.position & 7) != 0) {
            writer.position += 8 - (writer.position & 7);
        }
        bitWriterCopy(&writer, data, pce.pceResumeBit, reader.position);
    }
    *configBytes = static_cast<int32_t>((writer.position + 7) >> 3);
    return static_cast<int32_t>((reader.position + 7) >> 3);
}
