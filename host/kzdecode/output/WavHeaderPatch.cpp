/*
 * Edits fields of a WAV header held in memory: the speaker mask, the RIFF size and the sizes of a
 * stream. The caller's bytes are changed in place and never grow; writing them out is left to the
 * caller. The two functions that return a bool tell whether they wrote a field.
 */
#include "WavHeaderPatch.h"

#include <cstring>

#include "LittleEndian.h"

namespace kzdecode {

namespace {

using kzhost::readLe16;
using kzhost::readLe32;
using kzhost::writeLe32;

constexpr size_t kRiffHeaderBytes = 12;
constexpr size_t kChunkHeaderBytes = 8;
constexpr uint16_t kExtensibleTag = 0xFFFE;
// WAVEFORMATEXTENSIBLE: the 18-byte header, valid bits, then the mask.
constexpr size_t kExtensibleBytes = 40;
constexpr size_t kMaskOffset = 20;
constexpr uint32_t kSizeUnknown = 0xFFFFFFFF;

// The offset of the chunk `id`'s header within the bytes, or 0 when the
// bytes do not hold it whole (a header starts at 0, so no chunk does).
size_t findChunk(const std::vector<uint8_t>& header, const char* id, size_t bodyBytes) {
    // 64 bits wide, so that a chunk size near 0xFFFFFFFF carries it past the end instead of
    // wrapping round.
    uint64_t at = kRiffHeaderBytes;
    while (at + kChunkHeaderBytes <= header.size()) {
        const uint64_t size = readLe32(&header[at + 4]);
        if (memcmp(&header[at], id, 4) == 0) {
            return at + kChunkHeaderBytes + bodyBytes <= header.size() ? static_cast<size_t>(at)
                                                                       : 0;
        }
        // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
        at += kChunkHeaderBytes + size + (size & 1);
    }
    return 0;
}

}  // namespace

bool setSpeakerMask(std::vector<uint8_t>* header, uint32_t mask) {
    const size_t fmt = findChunk(*header, "fmt ", kExtensibleBytes);
    if (fmt == 0) return false;
    uint8_t* body = header->data() + fmt + kChunkHeaderBytes;
    // The chunk's own size, just before its body, must cover the mask too, or the write would land
    // in the next chunk.
    if (readLe32(body - 4) < kExtensibleBytes || readLe16(body) != kExtensibleTag) return false;
    writeLe32(body + kMaskOffset, mask);
    return true;
}

bool setRiffSize(std::vector<uint8_t>* header, uint64_t fileBytes) {
    // The lower bound comes before the subtraction, which would wrap below 8. A header that begins
    // with RF64 is left alone.
    if (header->size() < kRiffHeaderBytes || memcmp(header->data(), "RIFF", 4) != 0 ||
        fileBytes < kChunkHeaderBytes || fileBytes - kChunkHeaderBytes > kSizeUnknown) {
        return false;
    }
    const uint32_t size = static_cast<uint32_t>(fileBytes - kChunkHeaderBytes);
    // A file of 1044 bytes needs 1036 here; when it already says so, false spares the caller a
    // rewrite.
    if (readLe32(header->data() + 4) == size) return false;
    writeLe32(header->data() + 4, size);
    return true;
}

void markSizesUnknown(std::vector<uint8_t>* header) {
    if (header->size() < kRiffHeaderBytes) return;
    writeLe32(header->data() + 4, kSizeUnknown);
    // No body is asked for, as a header may end right after the data chunk's size.
    const size_t data = findChunk(*header, "data", 0);
    if (data != 0) writeLe32(header->data() + data + 4, kSizeUnknown);
}

}  // namespace kzdecode
