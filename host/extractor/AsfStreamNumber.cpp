#include "AsfStreamNumber.h"

#include <cstring>
#include <vector>

#include "InputStream.h"
#include "LittleEndian.h"

namespace kzhost {

namespace {

// GUIDs as they are stored in the file.
const uint8_t kHeaderObject[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                   0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const uint8_t kStreamPropertiesObject[16] = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                             0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const uint8_t kFilePropertiesObject[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                           0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const uint8_t kAudioMedia[16] = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                                 0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};

// Object header: GUID and 64-bit size. Stream properties: stream type,
// error correction type, time offset, two data lengths, flags (the stream
// number in their low 7 bits), reserved, then the type-specific data (a
// WAVEFORMATEX for audio).
constexpr size_t kHeaderObjectFixedSize = 30;
constexpr size_t kStreamTypeOffset = 24;
constexpr size_t kTypeSpecificLengthOffset = 64;
constexpr size_t kFlagsOffset = 72;
constexpr size_t kTypeSpecificOffset = 78;
// File properties: file ID, file size, creation date, data packet count,
// play duration (100 ns units), send duration, preroll (ms), flags (bit 0:
// a broadcast, whose durations are not valid).
constexpr size_t kPacketCountOffset = 56;
constexpr size_t kPlayDurationOffset = 64;
constexpr size_t kPrerollOffset = 80;
constexpr size_t kFilePropertiesFlagsOffset = 88;
constexpr size_t kMinimumPacketSizeOffset = 92;
constexpr size_t kMaximumPacketSizeOffset = 96;
constexpr size_t kFilePropertiesSize = 104;
// The data object's header before its first packet.
constexpr uint64_t kDataObjectHeaderSize = 50;
constexpr uint32_t kBroadcastFlag = 1;
// A stated duration past this is taken for nonsense.
constexpr int64_t kLongestStatedUs = int64_t{1000} * 3600 * 1000000;
// A header with more than this of metadata is not looked into.
constexpr uint64_t kLargestHeader = 16 << 20;

// The header object's contents after its fixed part; empty when the input
// is not ASF or its header is implausibly large.
std::vector<uint8_t> readAsfHeader(InputStream& input) {
    uint8_t fixed[kHeaderObjectFixedSize];
    if (input.readAt(0, fixed, sizeof(fixed)) != sizeof(fixed)) return {};
    if (memcmp(fixed, kHeaderObject, 16) != 0) return {};
    const uint64_t headerSize = readLe64(fixed + 16);
    if (headerSize < kHeaderObjectFixedSize || headerSize > kLargestHeader) return {};
    std::vector<uint8_t> header(static_cast<size_t>(headerSize - kHeaderObjectFixedSize));
    header.resize(input.readAt(kHeaderObjectFixedSize, header.data(), header.size()));
    return header;
}

}  // namespace

bool findAsfAudioStreamNumber(InputStream& input, uint16_t formatTag, int32_t* streamNumber) {
    const std::vector<uint8_t> header = readAsfHeader(input);

    // Stream properties objects stand at the top level or inside the header
    // extension (embedded in extended stream properties): they are found by
    // their GUID wherever they are, in file order.
    const size_t size = header.size();
    for (size_t at = 0; at + kTypeSpecificOffset + 2 <= size; ++at) {
        const uint8_t* object = header.data() + at;
        if (memcmp(object, kStreamPropertiesObject, 16) != 0) continue;
        const uint64_t objectSize = readLe64(object + 16);
        if (objectSize < kTypeSpecificOffset || objectSize > size - at) continue;
        if (memcmp(object + kStreamTypeOffset, kAudioMedia, 16) != 0) continue;
        const uint32_t typeSpecificLength = readLe32(object + kTypeSpecificLengthOffset);
        if (typeSpecificLength < 2 || typeSpecificLength > objectSize - kTypeSpecificOffset)
            continue;
        if (readLe16(object + kTypeSpecificOffset) != formatTag) continue;
        *streamNumber = readLe16(object + kFlagsOffset) & 0x7F;
        return true;
    }
    return false;
}

int64_t asfCutFileDurationUs(InputStream& input) {
    if (!input.seekable()) return -1;
    const std::vector<uint8_t> header = readAsfHeader(input);
    const size_t size = header.size();
    for (size_t at = 0; at + kFilePropertiesSize <= size; ++at) {
        const uint8_t* object = header.data() + at;
        if (memcmp(object, kFilePropertiesObject, 16) != 0) continue;
        if (readLe64(object + 16) < kFilePropertiesSize) continue;
        if (readLe32(object + kFilePropertiesFlagsOffset) & kBroadcastFlag) return -1;
        // Packets are all of one size: the file is cut where the last one
        // the header counts is not all there. Tagging tools leave stale
        // durations in whole files, so a whole file's header is not taken.
        const uint64_t packetSize = readLe32(object + kMaximumPacketSizeOffset);
        const uint64_t packets = readLe64(object + kPacketCountOffset);
        if (packetSize == 0 || packetSize != readLe32(object + kMinimumPacketSizeOffset) ||
            packets == 0 || packets > UINT64_MAX / 2 / packetSize) {
            return -1;
        }
        const uint64_t dataEnd =
            kHeaderObjectFixedSize + size + kDataObjectHeaderSize + packets * packetSize;
        uint8_t last;
        if (input.readAt(dataEnd - 1, &last, 1) == 1) return -1;
        const uint64_t playDuration = readLe64(object + kPlayDurationOffset);
        const uint64_t prerollMs = readLe64(object + kPrerollOffset);
        if (playDuration / 10 > static_cast<uint64_t>(kLongestStatedUs) ||
            prerollMs > static_cast<uint64_t>(kLongestStatedUs / 1000)) {
            return -1;
        }
        const int64_t durationUs =
            static_cast<int64_t>(playDuration / 10) - static_cast<int64_t>(prerollMs) * 1000;
        return durationUs > 0 ? durationUs : -1;
    }
    return -1;
}

}  // namespace kzhost
