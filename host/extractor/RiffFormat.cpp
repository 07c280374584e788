#include "RiffFormat.h"

#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kzhost {

namespace {

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    put16(p, static_cast<uint16_t>(v));
    put16(p + 2, static_cast<uint16_t>(v >> 16));
}

struct FileCloser {
    void operator()(FILE* file) const { fclose(file); }
};

// Smallest fmt chunk: the 16-byte PCMWAVEFORMAT header.
constexpr uint32_t kMinFmtSize = 16;
// The 18-byte header and the extensible format's 22-byte extension: its
// valid bits, channel mask and subformat GUID.
constexpr uint32_t kFmtBytesRead = 40;
constexpr uint32_t kRecordBytes = 20;
constexpr uint16_t kExtensibleTag = 0xFFFE;
constexpr size_t kSubFormatOffset = 24;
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
    return le16(guid);
}

}  // namespace

bool readRiffFormat(const char* path, RiffFormat* format, std::string* error) {
    std::unique_ptr<FILE, FileCloser> file(fopen(path, "rb"));
    if (!file) {
        *error = std::string("cannot open ") + path + ": " + strerror(errno);
        return false;
    }
    uint8_t header[12];
    if (fread(header, 1, sizeof(header), file.get()) != sizeof(header) ||
        (memcmp(header, "RIFF", 4) != 0 && memcmp(header, "RF64", 4) != 0) ||
        memcmp(header + 8, "WAVE", 4) != 0) {
        *error = "not a RIFF or RF64 WAVE file";
        return false;
    }
    // Walk the chunks up to fmt; sizes are 32-bit and padded to even.
    uint8_t chunk[8];
    while (fread(chunk, 1, sizeof(chunk), file.get()) == sizeof(chunk)) {
        const uint32_t size = le32(chunk + 4);
        if (memcmp(chunk, "fmt ", 4) != 0) {
            // off_t, not long: a size past 2 GiB must stay a forward skip on
            // 32-bit targets too.
            const off_t skip = static_cast<off_t>(size) + (size & 1);
            if (fseeko(file.get(), skip, SEEK_CUR) != 0) break;
            continue;
        }
        if (size < kMinFmtSize) {
            *error = "fmt chunk shorter than 16 bytes";
            return false;
        }
        uint8_t body[kFmtBytesRead] = {};
        const size_t wanted = size < kFmtBytesRead ? size : kFmtBytesRead;
        if (fread(body, 1, wanted, file.get()) != wanted) {
            *error = "fmt chunk cut short by the end of the file";
            return false;
        }
        format->formatTag = resolvedTag(le16(body), body, wanted);
        format->numChannels = le16(body + 2);
        format->sampleRate = le32(body + 4);
        format->avgBytesPerSec = le32(body + 8);
        format->blockAlign = le16(body + 12);
        format->bitsPerSample = le16(body + 14);
        format->extraSize = wanted >= 18 ? le16(body + 16) : 0;
        const bool hasFirstWord = format->extraSize >= 2 && wanted >= kRecordBytes;
        format->samplesPerBlock = hasFirstWord ? le16(body + 18) : 0;
        return true;
    }
    *error = "no fmt chunk";
    return false;
}

std::array<uint8_t, kWavInfoRecordSize> wavInfoRecord(const RiffFormat& format) {
    std::array<uint8_t, kWavInfoRecordSize> record{};
    uint8_t* p = record.data();
    put16(p, format.formatTag);
    put16(p + 2, format.numChannels);
    put32(p + 4, format.sampleRate);
    put32(p + 8, format.avgBytesPerSec);
    put16(p + 12, format.blockAlign);
    put16(p + 14, format.bitsPerSample);
    put16(p + 16, format.extraSize);
    put16(p + 18, format.samplesPerBlock);
    return record;
}

}  // namespace kzhost
