// How the host serves WMA Pro tracks: the ASF stream number lookup, the
// track format and the buffers.
#include <gtest/gtest.h>

#include <fstream>

#include "AsfStreamNumber.h"
#include "TrackExtractor.h"
#include "WmaProFixtures.h"
#include "framework/MediaDefs.h"

using namespace android;
using kztest::TempDir;

namespace {

// ASF objects built by hand: GUID, 64-bit size, body.
typedef std::vector<uint8_t> Bytes;

const Bytes kHeaderGuid = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                           0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const Bytes kStreamPropertiesGuid = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                     0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const Bytes kHeaderExtensionGuid = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11,
                                    0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const Bytes kAudioGuid = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                          0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
const Bytes kVideoGuid = {0xC0, 0xEF, 0x19, 0xBC, 0x4D, 0x5B, 0xCF, 0x11,
                          0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};

void append(Bytes& to, const Bytes& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

// Writes the low byte first, so 0x0162 in 2 bytes comes out as 62 01. The shift grows by 8 per
// byte and value has 64 bits, so bytes must stay at 8 or below.
void appendLe(Bytes& to, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) to.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The size field counts itself and the GUID: 16 + 8 = 24 bytes ahead of the body. sizeDelta
// changes just the stated size, not the bytes written. It is unsigned, so a negative delta works
// by wrapping round: a 6-byte body with -20 states 24 + 6 - 20 = 10.
Bytes object(const Bytes& guid, const Bytes& body, uint64_t sizeDelta = 0) {
    Bytes out = guid;
    appendLe(out, 24 + body.size() + sizeDelta, 8);
    append(out, body);
    return out;
}

// The body is 72 bytes (16 + 16 + 8 + 4 + 4 + 2 + 4 + 18), which makes the whole object 96 bytes.
// The damaged cases below depend on these sizes.
Bytes streamProperties(const Bytes& type, int streamNumber, uint16_t formatTag) {
    // Of the format data just the tag is filled in; the other 16 bytes stay zero.
    Bytes typeSpecific(18, 0);
    typeSpecific[0] = static_cast<uint8_t>(formatTag);
    typeSpecific[1] = static_cast<uint8_t>(formatTag >> 8);
    Bytes body = type;
    append(body, Bytes(16, 0));  // error correction type
    appendLe(body, 0, 8);        // time offset
    appendLe(body, typeSpecific.size(), 4);
    appendLe(body, 0, 4);
    // With the top bit set, stream 5 is stored as 0x8005, so a lookup that returned the whole
    // field would not match the expected 5.
    appendLe(body, 0x8000 | streamNumber, 2);  // the encrypted flag set beside the number
    appendLe(body, 0, 4);
    append(body, typeSpecific);
    return object(kStreamPropertiesGuid, body);
}

// The child count and the two single bytes add 6 bytes to the 24 of the object head, so the first
// child starts at byte 30 of the file.
Bytes headerObject(const std::vector<Bytes>& children, uint64_t sizeDelta = 0) {
    Bytes body;
    appendLe(body, children.size(), 4);
    body.push_back(1);
    body.push_back(2);
    for (const Bytes& child : children) append(body, child);
    return object(kHeaderGuid, body, sizeDelta);
}

// The children follow 18 zero bytes and a 32-bit count of their total bytes, so a lookup has to
// step 22 bytes into this body to reach the nested stream object.
Bytes headerExtension(const std::vector<Bytes>& children) {
    Bytes body(18, 0);
    Bytes inner;
    for (const Bytes& child : children) append(inner, child);
    appendLe(body, inner.size(), 4);
    append(body, inner);
    return object(kHeaderExtensionGuid, body);
}

TEST(AsfStreamNumberTest, FindsTheFirstAudioStreamOfTheTag) {
    struct Case {
        const char* name;
        Bytes file;
        bool found;
        int32_t number;
    };
    // 30 + 96 = 126 bytes before the cut and 116 after it. The stream number and the format tag
    // (bytes 108 and 109) are still in the file, yet the object is incomplete and must not be
    // found.
    Bytes cut = headerObject({streamProperties(kAudioGuid, 4, 0x0162)});
    cut.resize(cut.size() - 10);
    Bytes overlong = headerObject({streamProperties(kAudioGuid, 4, 0x0162)});
    // Raises the low byte of the child's size field, which follows its 16-byte GUID: 96 becomes
    // 136, with no carry into the next byte, while the header has 96 bytes left for it.
    overlong[30 + 16] += 40;  // the stream object claims more than there is
    // The video stream in the second case carries the wanted tag too, so matching by tag without
    // the stream type would give 1 instead of 3.
    const Case cases[] = {
        {"top level", headerObject({streamProperties(kAudioGuid, 5, 0x0162)}), true, 5},
        {"after video and another codec",
         headerObject({streamProperties(kVideoGuid, 1, 0x0162),
                       streamProperties(kAudioGuid, 2, 0x0161),
                       streamProperties(kAudioGuid, 3, 0x0162)}),
         true, 3},
        {"inside the header extension",
         headerObject({headerExtension({streamProperties(kAudioGuid, 7, 0x0162)})}), true, 7},
        {"no such stream", headerObject({streamProperties(kAudioGuid, 2, 0x0161)}), false, 0},
        {"file cut inside the stream object", cut, false, 0},
        {"stream object larger than the header", overlong, false, 0},
        {"header size below its fixed part", headerObject({}, static_cast<uint64_t>(-20)), false,
         0},
        {"not ASF", Bytes(100, 0x30), false, 0},
        {"empty", Bytes(), false, 0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file("case.asf");
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the file is opened below. Opening it also empties the file left by the previous
        // case.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.file.data()), c.file.size());
        int32_t number = 0;
        std::string error;
        std::unique_ptr<kzhost::InputStream> input =
            kzhost::InputStream::open(path.c_str(), &error);
        ASSERT_NE(input, nullptr) << error;
        EXPECT_EQ(c.found, kzhost::findAsfAudioStreamNumber(*input, 0x0162, &number)) << c.name;
        if (c.found) {
            EXPECT_EQ(c.number, number) << c.name;
        }
    }
}

// The -1 defaults show a key that the format lacks, since serve() doesn't check those lookups
// itself.
struct Served {
    int32_t trackCount = -1;
    int32_t firstPos = -1;
    int32_t streamNo = -1;
    std::vector<Bytes> buffers;
    std::vector<int64_t> times;  // -1: none
};

Served serve(const std::string& path) {
    Served served;
    std::string error;
    sp<kzhost::TrackExtractor> track = kzhost::TrackExtractor::open(path.c_str(), {}, &error);
    EXPECT_NE(nullptr, track.get()) << error;
    // EXPECT_NE above records the failure but does not return, so this guards the calls that
    // follow.
    if (track == nullptr) return served;
    EXPECT_STREQ("WMAPRO", track->decoderName());
    sp<MetaData> format = track->getFormat();
    const char* mime = nullptr;
    EXPECT_TRUE(format->findCString(kKeyMimeType, &mime));
    EXPECT_STREQ(MEDIA_MIMETYPE_AUDIO_WMAPRO, mime);
    format->findInt32(kKeyWmvTrackCnt, &served.trackCount);
    format->findInt32(kKeyWma3FirstPos, &served.firstPos);
    format->findInt32(kKeyWmaAudioStreamNo, &served.streamNo);
    MediaBuffer* buffer = nullptr;
    // Any status other than OK ends the loop, so the tests check the exact number of buffers.
    while (track->read(&buffer) == OK) {
        const uint8_t* bytes = static_cast<const uint8_t*>(buffer->data()) + buffer->range_offset();
        served.buffers.emplace_back(bytes, bytes + buffer->range_length());
        // Set afresh for each buffer, so one without a time is recorded as -1 and not with its
        // predecessor's time.
        int64_t timeUs = -1;
        buffer->meta_data()->findInt64(kKeyTime, &timeUs);
        served.times.push_back(timeUs);
        buffer->release();
    }
    return served;
}

// The cast keeps a top byte of 0x80 or more from being shifted into the sign bit of an int. The
// bytes D5 22 00 00 give 0x22D5 = 8917.
uint32_t lengthWord(const Bytes& b) {
    return b.size() < 4 ? 0
                        : b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

// Indexes are 4 higher than the header's own offsets because the length word comes first:
// buffer[16] is header byte 12. The sample rate and block alignment are compared by their low
// bytes.
void expectHeader(const Bytes& buffer) {
    ASSERT_GE(buffer.size(), 4u + 36u);
    EXPECT_EQ(0x62, buffer[4]);  // format tag 0x0162
    EXPECT_EQ(0x01, buffer[5]);
    EXPECT_EQ(2, buffer[6]);             // channels
    EXPECT_EQ(0x44, buffer[8]);          // 44100 = 0xAC44
    EXPECT_EQ(8917 & 0xFF, buffer[16]);  // block alignment
    EXPECT_EQ(18, buffer[20]);           // codec bytes
}

TEST(WmaProHostTest, AnAudioOnlyFileServesTheHeaderThenEachPayload) {
    KZ_SKIP_WITHOUT_CORPUS(wmaprotest::kCorpusFolder);
    const Served served = serve(kztest::corpusPath(wmaprotest::kCorpusStream));
    EXPECT_EQ(1, served.trackCount);
    EXPECT_EQ(36, served.firstPos);
    EXPECT_EQ(1, served.streamNo);
    ASSERT_EQ(3u, served.buffers.size());
    EXPECT_EQ(36u, lengthWord(served.buffers[0]));
    EXPECT_EQ(40u, served.buffers[0].size());
    expectHeader(served.buffers[0]);
    EXPECT_EQ(-1, served.times[0]);
    // Each payload is a buffer of its own with its own length word: 4 + 8917 = 8921 bytes.
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(8917u, lengthWord(served.buffers[i]));
        EXPECT_EQ(8921u, served.buffers[i].size());
    }
    EXPECT_EQ((std::vector<int64_t>{-1, 0, 1950000}), served.times);
}

TEST(WmaProHostTest, BesideVideoTheFirstPayloadFollowsTheHeader) {
    KZ_SKIP_WITHOUT_CORPUS(wmaprotest::kCorpusFolder);
    KZ_SKIP_WITHOUT_TOOL("ffmpeg");
    TempDir dir;
    std::string error;
    const std::string file =
        wmaprotest::withVideo(kztest::corpusPath(wmaprotest::kCorpusStream), dir, &error);
    ASSERT_FALSE(file.empty()) << error;
    const Served served = serve(file);
    EXPECT_EQ(2, served.trackCount);
    EXPECT_EQ(36, served.firstPos);
    EXPECT_EQ(2, served.streamNo);
    ASSERT_EQ(2u, served.buffers.size());
    // Header and first payload share one length word, 36 + 8917 = 8953, so there is one buffer
    // fewer than in the audio-only file, and the first one carries the payload's time of 0 instead
    // of none.
    EXPECT_EQ(36u + 8917u, lengthWord(served.buffers[0]));
    EXPECT_EQ(4u + 36u + 8917u, served.buffers[0].size());
    expectHeader(served.buffers[0]);
    EXPECT_EQ(8917u, lengthWord(served.buffers[1]));
    EXPECT_EQ((std::vector<int64_t>{0, 1950000}), served.times);
}

}  // namespace
