#include "RiffFormat.h"

#include <cstring>

#include "InputStream.h"
#include "LittleEndian.h"

namespace kzhost {

namespace {

// Smallest fmt chunk: the 16-byte PCMWAVEFORMAT header.
constexpr uint32_t kMinFmtSize = 16;
// The 18-byte header and the extensible format's 22-byte extension: its
// valid bits, channel mask and subformat GUID.
constexpr uint32_t kFmtBytesRead = 40;
constexpr uint16_t kExtensibleTag = 0xFFFE;
constexpr size_t kChannelMaskOffset = 20;
constexpr size_t kSubFormatOffset = 24;
// The extension's valid bits and mask: what it must hold to name speakers.
constexpr uint16_t kMaskExtraSize = 6;
// Chunks walked in search of the data chunk. Real files have a handful
// before it; a tail of zeros reads as chunks of 8 bytes each, and walking
// a gigabyte of them would take minutes.
constexpr int kMostChunksBeforeData = 4096;
// Every standard subformat GUID is the format tag followed by these bytes.
constexpr uint8_t kSubFormatBase[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The extensible format wraps an ordinary one: a device's WAV demultiplexer
// announces the tag its subformat names, as the decoder knows only those.
// An unknown subformat keeps the extensible tag, which the decoder refuses.
uint16_t resolvedTag(uint16_t tag, const uint8_t* body, size_t length) {
    if (tag != kExtensibleTag || length < kFmtBytesRead) return tag;
    const uint8_t* guid = body + kSubFormatOffset;
    if (memcmp(guid + 2, kSubFormatBase, sizeof(kSubFormatBase)) != 0) return tag;
    return readLe16(guid);
}

}  // namespace

bool parseWaveFormat(const uint8_t* body, size_t size, RiffFormat* format) {
    if (size < kMinFmtSize) return false;
    const size_t length = size < kFmtBytesRead ? size : kFmtBytesRead;
    format->formatTag = resolvedTag(readLe16(body), body, length);
    format->numChannels = readLe16(body + 2);
    format->sampleRate = readLe32(body + 4);
    format->avgBytesPerSec = readLe32(body + 8);
    format->blockAlign = readLe16(body + 12);
    format->bitsPerSample = readLe16(body + 14);
    format->extraSize = length >= 18 ? readLe16(body + 16) : 0;
    const bool hasFirstWord = format->extraSize >= 2 && length >= android::kWavInfoSize;
    format->samplesPerBlock = hasFirstWord ? readLe16(body + 18) : 0;
    const bool hasMask = readLe16(body) == kExtensibleTag && format->extraSize >= kMaskExtraSize &&
                         length >= kChannelMaskOffset + 4;
    format->channelMask = hasMask ? readLe32(body + kChannelMaskOffset) : 0;
    return true;
}

bool readRiffFormat(InputStream& input, RiffFormat* format, std::string* error) {
    uint8_t header[12];
    if (input.readAt(0, header, sizeof(header)) != sizeof(header) ||
        (memcmp(header, "RIFF", 4) != 0 && memcmp(header, "RF64", 4) != 0) ||
        memcmp(header + 8, "WAVE", 4) != 0) {
        *error = "not a RIFF or RF64 WAVE file";
        return false;
    }
    // Walk the chunks to fmt and data; sizes are 32-bit and padded to even,
    // and RF64 gives the data size in its ds64 chunk.
    bool haveFmt = false;
    uint64_t ds64DataSize = kUnknownDataSize;
    uint64_t at = sizeof(header);
    uint8_t chunk[8];
    for (int walked = 0; input.readAt(at, chunk, sizeof(chunk)) == sizeof(chunk); ++walked) {
        if (walked == kMostChunksBeforeData) {
            *error = "no data chunk among the first " + std::to_string(kMostChunksBeforeData) +
                     " chunks";
            return false;
        }
        const uint32_t size = readLe32(chunk + 4);
        const uint64_t body = at + sizeof(chunk);
        if (memcmp(chunk, "data", 4) == 0 && haveFmt) {
            format->dataOffset = body;
            format->dataSize = size == 0xFFFFFFFFu ? ds64DataSize : size;
            if (format->dataSize == 0) format->dataSize = kUnknownDataSize;
            return true;
        }
        if (memcmp(chunk, "fmt ", 4) == 0 || memcmp(chunk, "ds64", 4) == 0) {
            uint8_t bytes[kFmtBytesRead] = {};
            const size_t wanted = size < kFmtBytesRead ? size : kFmtBytesRead;
            if (input.readAt(body, bytes, wanted) != wanted) {
                *error = "fmt chunk cut short by the end of the file";
                return false;
            }
            if (chunk[0] == 'd') {
                if (wanted >= 16) ds64DataSize = readLe64(bytes + 8);
            } else {
                if (!parseWaveFormat(bytes, size, format)) {
                    *error = "fmt chunk shorter than 16 bytes";
                    return false;
                }
                haveFmt = true;
            }
        }
        at = body + size + (size & 1);
    }
    if (!haveFmt) {
        *error = input.seekable() ? "no fmt chunk"
                                  : "no fmt chunk within the first bytes of a stream that "
                                    "cannot seek";
    } else {
        *error = "no data chunk after the fmt chunk";
    }
    return false;
}

namespace {

// Chunks behind the data chunk that libavformat still reads (a LIST INFO
// chunk with the file's tags, an id3 chunk), at most this many.
constexpr int kMostChunksAfterData = 16;

bool isChunkId(const uint8_t* id) {
    for (int i = 0; i < 4; ++i) {
        if (id[i] < 0x20 || id[i] > 0x7E) return false;
    }
    return true;
}

// Where the chunks that follow the data chunk end, in a file that can
// seek: a chunk counts while its id is four printable characters and its
// body lies whole inside the file, so a tail of zeros or junk ends the
// walk at once. A stream's bytes behind the data are not looked at.
uint64_t endOfTrailingChunks(InputStream& input, uint64_t at) {
    if (!input.seekable()) return at;
    uint8_t chunk[8];
    for (int walked = 0;
         walked < kMostChunksAfterData && input.readAt(at, chunk, sizeof(chunk)) == sizeof(chunk) &&
         isChunkId(chunk);
         ++walked) {
        const uint32_t size = readLe32(chunk + 4);
        const uint64_t end = at + sizeof(chunk) + size + (size & 1);
        uint8_t last = 0;
        if (size > 0 && input.readAt(end - (size & 1) - 1, &last, 1) != 1) break;
        at = end;
    }
    return at;
}

}  // namespace

void endInputWithData(InputStream& input, const RiffFormat& format) {
    if (format.dataSize == kUnknownDataSize || format.dataSize > UINT64_MAX - format.dataOffset) {
        return;
    }
    const uint64_t dataEnd = format.dataOffset + format.dataSize;
    input.endAt(endOfTrailingChunks(input, dataEnd + (format.dataSize & 1)));
}

void endInputWithData(InputStream& input) {
    RiffFormat format;
    std::string notWave;
    if (readRiffFormat(input, &format, &notWave)) endInputWithData(input, format);
}

std::array<uint8_t, android::kWavInfoSize> wavInfoRecord(const RiffFormat& format) {
    std::array<uint8_t, android::kWavInfoSize> record{};
    uint8_t* p = record.data();
    writeLe16(p, format.formatTag);
    writeLe16(p + 2, format.numChannels);
    writeLe32(p + 4, format.sampleRate);
    writeLe32(p + 8, format.avgBytesPerSec);
    writeLe16(p + 12, format.blockAlign);
    writeLe16(p + 14, format.bitsPerSample);
    writeLe16(p + 16, format.extraSize);
    writeLe16(p + 18, format.samplesPerBlock);
    return record;
}

}  // namespace kzhost
