/*
 * Builds MPEG-4 ES descriptors byte by byte and checks what the ESDS parser extracts or refuses.
 * The builders nest from the inside out: the specific info goes into the decoder config, which
 * goes into the ES descriptor, and each level computes its size from the finished payload. Valid
 * blobs go through expectConfig; broken ones must fail InitCheck.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/ESDS.h"

using namespace android;

namespace {

typedef std::vector<uint8_t> Bytes;

// A descriptor: tag, size (one byte, or four expandable bytes), payload.
Bytes descriptor(uint8_t tag, const Bytes& payload, bool longSize = false) {
    Bytes out{tag};
    const size_t n = payload.size();
    // The long form holds 7 bits per byte, highest first, with the top bit set on all but the
    // last. A size of 200 becomes 0x80 0x80 0x81 0x48, as 200 = 1 x 128 + 72.
    if (longSize) {
        out.push_back(0x80 | ((n >> 21) & 0x7f));
        out.push_back(0x80 | ((n >> 14) & 0x7f));
        out.push_back(0x80 | ((n >> 7) & 0x7f));
        out.push_back(n & 0x7f);
    } else {
        // The short form suits payloads up to 127 bytes; above that the top bit would announce
        // another size byte.
        out.push_back(static_cast<uint8_t>(n));
    }
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Bytes kAudioSpecificConfig = {0x12, 0x10};

// The 13 fixed bytes begin with the object type 0x40 that expectConfig looks for. The specific
// info follows them as a nested descriptor.
Bytes decoderConfig(const Bytes& specific, bool longSize = false) {
    Bytes fixed = {0x40, 0x15, 0, 0x18, 0, 0, 0x01, 0xf4, 0, 0, 0x01, 0xf4, 0};
    return descriptor(0x04, concat(fixed, descriptor(0x05, specific, longSize)), longSize);
}

// The head is a two-byte ID and the flags. The caller must supply optional fields that agree with
// the flags, as nothing here checks them.
Bytes esDescriptor(uint8_t flags, const Bytes& optional, const Bytes& config,
                   bool longSize = false) {
    Bytes head = {0x00, 0x01, flags};
    return descriptor(0x03, concat(concat(head, optional), config), longSize);
}

// The assertions return from this helper alone, so the calling test goes on after a failure.
void expectConfig(const Bytes& blob, const Bytes& expected) {
    ESDS esds(blob.data(), blob.size());
    ASSERT_EQ(OK, esds.InitCheck());
    const void* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(OK, esds.getCodecSpecificInfo(&data, &size));
    ASSERT_EQ(expected.size(), size);
    EXPECT_EQ(expected,
              Bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size));
    uint8_t objectType = 0;
    EXPECT_EQ(OK, esds.getObjectTypeIndication(&objectType));
    EXPECT_EQ(0x40, objectType);
}

TEST(EsdsTest, FindsTheDecoderSpecificInfo) {
    expectConfig(esDescriptor(0, {}, decoderConfig(kAudioSpecificConfig)), kAudioSpecificConfig);
}

TEST(EsdsTest, ExpandableSizesAndOptionalFields) {
    // streamDependenceFlag, URL_Flag with a 3-byte URL, OCRstreamFlag.
    const Bytes optional = {0x00, 0x02, 3, 'a', 'b', 'c', 0x00, 0x03};
    // 0xe0 sets the top three flag bits, one for each optional field, and all three nested
    // descriptors use four size bytes.
    expectConfig(esDescriptor(0xe0, optional, decoderConfig(kAudioSpecificConfig, true), true),
                 kAudioSpecificConfig);
}

TEST(EsdsTest, ConfigWithoutSpecificInfoIsEmpty) {
    Bytes fixed = {0x40, 0x15, 0, 0x18, 0, 0, 0x01, 0xf4, 0, 0, 0x01, 0xf4, 0};
    expectConfig(esDescriptor(0, {}, descriptor(0x04, fixed)), {});
}

// The whole blob has 32 bytes, so the cuts run from 0 to 31. The nested sizes still state the full
// length, so the parser must compare each with the bytes that are left.
TEST(EsdsTest, EveryTruncationIsRefused) {
    const Bytes whole = esDescriptor(0xe0, {0, 2, 1, 'u', 0, 3}, decoderConfig({1, 2, 3, 4}));
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        const Bytes part(whole.begin(), whole.begin() + cut);
        ESDS esds(part.data(), part.size());
        EXPECT_NE(OK, esds.InitCheck()) << "accepted " << cut << " of " << whole.size();
    }
}

TEST(EsdsTest, MalformedBlobsAreRefused) {
    const Bytes specific = descriptor(0x05, kAudioSpecificConfig);
    struct Case {
        const char* what;
        Bytes blob;
    };
    // The numbers sit just past the limits: 12 config bytes where 13 are fixed, five size bytes
    // where four are allowed, and a URL of 200 bytes with none following.
    const Case cases[] = {
        {"wrong outer tag", descriptor(0x04, decoderConfig(kAudioSpecificConfig))},
        {"wrong config tag", esDescriptor(0, {}, descriptor(0x06, Bytes(13, 0)))},
        {"wrong specific tag",
         esDescriptor(0, {}, descriptor(0x04, concat(Bytes(13, 0), descriptor(0x07, {1}))))},
        {"config shorter than its fixed fields",
         esDescriptor(0, {}, descriptor(0x04, Bytes(12, 0)))},
        {"size running past the end", {0x03, 0x7f, 0, 1, 0}},
        {"five size bytes", {0x03, 0x80, 0x80, 0x80, 0x80, 0x01, 0}},
        {"URL longer than the descriptor", esDescriptor(0x40, {200}, {})},
    };
    for (const Case& c : cases) {
        ESDS esds(c.blob.data(), c.blob.size());
        EXPECT_NE(OK, esds.InitCheck()) << c.what;
        const void* data;
        size_t size;
        EXPECT_NE(OK, esds.getCodecSpecificInfo(&data, &size)) << c.what;
    }
    ESDS empty(nullptr, 0);
    EXPECT_NE(OK, empty.InitCheck());
}

}  // namespace
