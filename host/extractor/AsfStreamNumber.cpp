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
// A header with more than this of metadata is not looked into.
constexpr uint64_t kLargestHeader = 16 << 20;

}  // namespace

bool findAsfAudioStreamNumber(InputStream& input, uint16_t formatTag, int32_t* streamNumber) {
    uint8_t fixed[kHeaderObjectFixedSize];
    if (input.readAt(0, fixed, sizeof(fixed)) != sizeof(fixed)) return false;
    if (memcmp(fixed, kHeaderObject, 16) != 0) return false;
    const uint64_t headerSize = readLe64(fixed + 16);
    if (headerSize < kHeaderObjectFixedSize || headerSize > kLargestHeader) return false;
    std::vector<uint8_t> header(static_cast<size_t>(headerSize - kHeaderObjectFixedSize));
    header.resize(input.readAt(kHeaderObjectFixedSize, header.data(), header.size()));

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

}  // namespace kzhost
