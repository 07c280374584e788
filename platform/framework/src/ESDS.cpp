/*
 * Walks the nested descriptors from the outside in: parse opens the outer one, parseESDescriptor
 * steps over its optional fields, and parseDecoderConfigDescriptor records the object type and
 * where the specific info lies. Each level gets an offset and a size already checked against its
 * parent, so every read stays inside the copy. The constructor does all the parsing, and the
 * getters return its stored status until it is OK.
 */
#include "framework/ESDS.h"

#include <cstdlib>
#include <cstring>

namespace android {

namespace {

enum : uint8_t {
    kTagESDescriptor = 0x03,
    kTagDecoderConfigDescriptor = 0x04,
    kTagDecoderSpecificInfo = 0x05,
};

// objectTypeIndication, streamType/upStream/reserved, bufferSizeDB (3),
// maxBitrate (4), avgBitrate (4).
constexpr size_t kDecoderConfigFixedSize = 13;

}  // namespace

ESDS::ESDS(const void* data, size_t size)
    : mData(nullptr),
      mSize(0),
      mInitCheck(ERROR_UNSUPPORTED),
      mDecoderSpecificOffset(0),
      mDecoderSpecificLength(0),
      mObjectTypeIndication(0) {
    // Null or empty input, like a failed allocation, keeps the initial ERROR_UNSUPPORTED; a parse
    // failure gives UNKNOWN_ERROR instead.
    if (data == nullptr || size == 0) return;
    mData = static_cast<uint8_t*>(malloc(size));
    if (mData == nullptr) return;
    memcpy(mData, data, size);
    mSize = size;
    mInitCheck = parse();
}

ESDS::~ESDS() { free(mData); }

status_t ESDS::InitCheck() const { return mInitCheck; }

status_t ESDS::getObjectTypeIndication(uint8_t* objectTypeIndication) const {
    if (mInitCheck != OK) return mInitCheck;
    *objectTypeIndication = mObjectTypeIndication;
    return OK;
}

// The pointer is valid only as long as this object lives. Without specific info the size is 0 and
// the pointer is just the start of the copy, so callers must go by the size.
status_t ESDS::getCodecSpecificInfo(const void** data, size_t* size) const {
    if (mInitCheck != OK) return mInitCheck;
    *data = mData + mDecoderSpecificOffset;
    *size = mDecoderSpecificLength;
    return OK;
}

// Reads a descriptor's tag and its expandable size (up to four bytes of
// seven bits each, the top bit saying that another byte follows) within
// [offset, offset + size), and checks that the payload fits.
status_t ESDS::skipDescriptorHeader(size_t offset, size_t size, uint8_t* tag, size_t* dataOffset,
                                    size_t* dataSize) const {
    if (size == 0) return UNKNOWN_ERROR;
    const size_t end = offset + size;
    *tag = mData[offset++];
    size_t payload = 0;
    for (int i = 0;; ++i) {
        // Rejects a size field that runs out of bytes or asks for a fifth one. Four bytes give at
        // most 28 bits, so payload cannot overflow.
        if (offset >= end || i == 4) return UNKNOWN_ERROR;
        const uint8_t byte = mData[offset++];
        // The most significant group comes first: bytes 0x81 0x02 give (1 << 7) | 2 = 130.
        payload = (payload << 7) | (byte & 0x7f);
        if ((byte & 0x80) == 0) break;
    }
    // Compared with the bytes left rather than by adding to offset, so the check itself cannot
    // wrap.
    if (payload > end - offset) return UNKNOWN_ERROR;
    *dataOffset = offset;
    *dataSize = payload;
    return OK;
}

status_t ESDS::parse() {
    uint8_t tag;
    size_t offset, size;
    status_t err = skipDescriptorHeader(0, mSize, &tag, &offset, &size);
    if (err != OK) return err;
    if (tag != kTagESDescriptor) return UNKNOWN_ERROR;
    // Bytes after the outer descriptor are ignored.
    return parseESDescriptor(offset, size);
}

status_t ESDS::parseESDescriptor(size_t offset, size_t size) {
    // ES_ID (2 bytes) and the flags byte.
    if (size < 3) return UNKNOWN_ERROR;
    const uint8_t flags = mData[offset + 2];
    offset += 3;
    size -= 3;
    const bool streamDependenceFlag = flags & 0x80;
    const bool urlFlag = flags & 0x40;
    const bool ocrStreamFlag = flags & 0x20;
    // The optional fields have no tags, only their flags tell that they are present, so they must
    // be stepped over in this order for the next header to be found.
    if (streamDependenceFlag) {  // dependsOn_ES_ID
        if (size < 2) return UNKNOWN_ERROR;
        offset += 2;
        size -= 2;
    }
    if (urlFlag) {  // URLlength, URLstring
        if (size < 1) return UNKNOWN_ERROR;
        const size_t urlLength = mData[offset];
        // The length byte counts too: a URL of 5 characters needs 6 bytes.
        if (size < 1 + urlLength) return UNKNOWN_ERROR;
        offset += 1 + urlLength;
        size -= 1 + urlLength;
    }
    if (ocrStreamFlag) {  // OCR_ES_Id
        if (size < 2) return UNKNOWN_ERROR;
        offset += 2;
        size -= 2;
    }
    uint8_t tag;
    size_t dataOffset, dataSize;
    status_t err = skipDescriptorHeader(offset, size, &tag, &dataOffset, &dataSize);
    if (err != OK) return err;
    // The decoder configuration must come first after the optional fields; another descriptor in
    // its place fails the parse.
    if (tag != kTagDecoderConfigDescriptor) return UNKNOWN_ERROR;
    return parseDecoderConfigDescriptor(dataOffset, dataSize);
}

status_t ESDS::parseDecoderConfigDescriptor(size_t offset, size_t size) {
    if (size < kDecoderConfigFixedSize) return UNKNOWN_ERROR;
    // Stored before the rest is checked, but a later failure keeps it hidden because the getter
    // tests mInitCheck first.
    mObjectTypeIndication = mData[offset];
    offset += kDecoderConfigFixedSize;
    size -= kDecoderConfigFixedSize;
    if (size == 0) {
        // No DecoderSpecificInfo: an empty configuration.
        mDecoderSpecificOffset = 0;
        mDecoderSpecificLength = 0;
        return OK;
    }
    uint8_t tag;
    size_t dataOffset, dataSize;
    status_t err = skipDescriptorHeader(offset, size, &tag, &dataOffset, &dataSize);
    if (err != OK) return err;
    if (tag != kTagDecoderSpecificInfo) return UNKNOWN_ERROR;
    mDecoderSpecificOffset = dataOffset;
    mDecoderSpecificLength = dataSize;
    return OK;
}

}  // namespace android
