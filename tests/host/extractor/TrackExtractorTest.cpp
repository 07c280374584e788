// The track a WAV file becomes: the format record as the file states it,
// in the track format or as the first buffer, payload with times, seeks.

#include <gtest/gtest.h>

#include <cstring>

#include "BufferPool.h"
#include "EndToEnd.h"
#include "FileBytes.h"
#include "HostFixtures.h"
#include "RiffFormat.h"
#include "TrackExtractor.h"
#include "framework/MediaDefs.h"

#ifdef KZ_COUNT_ALLOCATIONS
#include "AllocationCounter.h"
#endif

namespace {

using android::MediaBuffer;
using android::MediaSource;
using android::sp;
using kzhost::HostOptions;
using kzhost::TrackExtractor;
using kztest::TempDir;

// Checks how WAV files become tracks, using files made by ffmpeg and files assembled byte by byte.
// Most tests open a track and examine its format, its buffers or both; two parse the header alone
// through riffFormatOf, which bypasses the extractor. The fixture supplies a folder for the files
// and helpers that make and open them. The format record is compared as raw little-endian fields,
// read at fixed offsets. Buffers are released once their bytes and times have been checked. The
// last test exercises the buffer pool on its own, without any file.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Widens the upper half before shifting it, so a set top bit never lands in the sign of an int.
// The bytes 22 56 00 00 in hex give 0x5622, which is 22050.
uint32_t le32(const uint8_t* p) { return le16(p) | (static_cast<uint32_t>(le16(p + 2)) << 16); }

// Copies only the buffer's valid range, which need not start at data(). The copy stays usable
// after the buffer is released.
std::vector<uint8_t> bytesOf(const MediaBuffer* buffer) {
    const uint8_t* p = static_cast<const uint8_t*>(buffer->data()) + buffer->range_offset();
    return std::vector<uint8_t>(p, p + buffer->range_length());
}

class TrackExtractorTest : public testing::Test {
protected:
    // A skip here skips the test body too, so without ffmpeg even the tests that assemble their
    // files by hand do not run. The buffer pool test is outside this fixture and runs regardless.
    void SetUp() override {
        if (!kztest::haveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    }

    // On failure the test is marked failed but goes on with an empty path.
    std::string make(const kzhost_test::WavRecipe& recipe) {
        std::string error;
        const std::string path = kzhost_test::makeWav(mDir, recipe, &error);
        EXPECT_FALSE(path.empty()) << error;
        return path;
    }

    // Null on failure, recorded but not fatal, so callers assert on the result before using it.
    sp<TrackExtractor> open(const std::string& path, HostOptions::WavInfo wavInfo) {
        HostOptions options;
        options.wavInfo = wavInfo;
        std::string error;
        sp<TrackExtractor> track = TrackExtractor::open(path.c_str(), options, &error);
        EXPECT_NE(track, nullptr) << error;
        return track;
    }

    // Writes `bytes` as a file of the test's folder; its path.
    std::string madeFile(const char* name, const std::vector<uint8_t>& bytes) {
        const std::string path = mDir.file(name);
        kzhost_test::writeBytes(path, bytes);
        return path;
    }

    // What the host's own header reader makes of the file at `path`.
    static bool riffFormatOf(const std::string& path, kzhost::RiffFormat* format,
                             std::string* error) {
        // A stream that did not open ends the expression early, before it would be dereferenced
        // for the header reader.
        std::unique_ptr<kzhost::InputStream> input = kzhost::InputStream::open(path.c_str(), error);
        return input != nullptr && kzhost::readRiffFormat(*input, format, error);
    }

    // gtest builds a new fixture object for each test, so file names need to be unique only within
    // one test.
    TempDir mDir;
};

// One encoding and the tag its record must carry. The tag also selects which block size rule the
// test applies further down.
struct RecordCase {
    const char* codec;
    int channels;
    uint16_t formatTag;
};

TEST_F(TrackExtractorTest, FormatRecordIsTheFilesOwn) {
    // ffmpeg writes more than two channels in the extensible format: the
    // record keeps its tag, which libavformat would report as plain PCM.
    const RecordCase cases[] = {
        {"pcm_s16le", 2, 0x0001},
        {"pcm_u8", 1, 0x0001},
        {"adpcm_ima_wav", 1, 0x0011},
        {"adpcm_ms", 2, 0x0002},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.codec);
        const std::string path = make({c.codec, 22050, c.channels, 5000, c.codec});
        sp<TrackExtractor> track = open(path, HostOptions::WavInfo::kMeta);
        ASSERT_NE(track, nullptr);
        EXPECT_STREQ(track->decoderName(), "WAV");
        sp<android::MetaData> format = track->getFormat();
        const char* mime = nullptr;
        ASSERT_TRUE(format->findCString(android::kKeyMimeType, &mime));
        EXPECT_STREQ(mime, android::MEDIA_MIMETYPE_AUDIO_WAV);
        int32_t channels = 0, rate = 0;
        int64_t durationUs = 0;
        ASSERT_TRUE(format->findInt32(android::kKeyChannelCount, &channels));
        ASSERT_TRUE(format->findInt32(android::kKeySampleRate, &rate));
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(rate, 22050);
        EXPECT_TRUE(format->findInt64(android::kKeyDuration, &durationUs));
        // ADPCM encoders pad the last block, so only PCM knows its length exactly.
        if (c.formatTag == 0x0001) {
            // 5000 frames at 22050 Hz last 226757.4 microseconds, so a margin of 1 accepts the
            // value whether it is truncated or rounded.
            EXPECT_NEAR(durationUs, 5000 * 1000000LL / 22050, 1);
        }

        uint32_t type;
        const void* data;
        size_t size;
        ASSERT_TRUE(format->findData(android::kKeyWavInfo, &type, &data, &size));
        // 18 bytes of wave format header and one 16-bit word after them. The fields read below are
        // the tag at 0, channels at 2, rate at 4, block size at 12, bits per sample at 14,
        // extension size at 16 and the extra word at 18.
        ASSERT_EQ(size, 20u);
        const uint8_t* record = static_cast<const uint8_t*>(data);
        EXPECT_EQ(le16(record), c.formatTag);
        EXPECT_EQ(le16(record + 2), c.channels);
        EXPECT_EQ(le32(record + 4), 22050u);
        const unsigned blockAlign = le16(record + 12);
        const unsigned samplesPerBlock = le16(record + 18);
        const unsigned ch = static_cast<unsigned>(c.channels);
        if (c.formatTag == 0x0011) {
            // Each channel spends 4 bytes of the block on a header that already holds one sample;
            // the rest is 4 bits a sample. A mono block of 1024 bytes gives 1020 * 8 / 4 + 1 =
            // 2041.
            EXPECT_EQ(samplesPerBlock, (blockAlign - 4 * ch) * 8 / (4 * ch) + 1);
        } else if (c.formatTag == 0x0002) {
            // Here the header takes 7 bytes per channel and holds two samples. A stereo block of
            // 1024 bytes gives 1010 * 2 / 2 + 2 = 1012.
            EXPECT_EQ(samplesPerBlock, (blockAlign - 7 * ch) * 2 / ch + 2);
        } else {
            // For PCM a block is one frame: two channels of 16 bits make 4 bytes. The extension
            // size and the extra word must be zero, not leftovers.
            EXPECT_EQ(blockAlign, ch * le16(record + 14) / 8);
            EXPECT_EQ(le16(record + 16), 0u);
            EXPECT_EQ(samplesPerBlock, 0u);
        }
    }
}

// The record mixes two sources: its tag is resolved from the subformat, while the extension size
// and the word after it stay as the extensible header has them.
TEST_F(TrackExtractorTest, ExtensibleFormatAnnouncesItsSubformat) {
    std::string error;
    const std::string path = mDir.file("ext.wav");
    ASSERT_TRUE(
        kztest::makeFixture({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                             "anoisesrc=d=0.1:r=48000", "-ac", "6", "-c:a", "pcm_s16le", path},
                            &error))
        << error;
    sp<TrackExtractor> track = open(path, HostOptions::WavInfo::kMeta);
    ASSERT_NE(track, nullptr);
    uint32_t type;
    const void* data;
    size_t size;
    ASSERT_TRUE(track->getFormat()->findData(android::kKeyWavInfo, &type, &data, &size));
    const uint8_t* record = static_cast<const uint8_t*>(data);
    EXPECT_EQ(le16(record), 0x0001);    // the PCM subformat, not 0xFFFE
    EXPECT_EQ(le16(record + 16), 22u);  // the extensible extension's size
    // The same offset holds the samples per block in an ADPCM record, so its meaning depends on
    // the kind of header the file had.
    EXPECT_EQ(le16(record + 18), 16u);  // its first word: the valid bits
}

TEST_F(TrackExtractorTest, UnknownSubformatKeepsTheExtensibleTag) {
    // fmt: extensible, 2 channels, 8000 Hz, 16 bits, extension of 22 bytes
    // whose GUID is no standard subformat.
    std::vector<uint8_t> file = {'R', 'I', 'F',  'F',  60,  0,  0, 0,    'W', 'A',  'V',
                                 'E', 'f', 'm',  't',  ' ', 40, 0, 0,    0,   0xFE, 0xFF,
                                 2,   0,   0x40, 0x1F, 0,   0,  0, 0x7D, 0,   0,    4,
                                 0,   16,  0,    22,   0,   16, 0, 3,    0,   0,    0};
    // The 16 GUID bytes 0x00, 0x11 up to 0xFF complete the extension: 2 bytes of valid bits, 4 of
    // channel mask and 16 of GUID make the 22 announced.
    for (int i = 0; i < 16; ++i) file.push_back(static_cast<uint8_t>(0x11 * i));
    const uint8_t dataChunk[] = {'d', 'a', 't', 'a', 4, 0, 0, 0, 1, 2, 3, 4};
    file.insert(file.end(), dataChunk, dataChunk + sizeof(dataChunk));
    kzhost::RiffFormat format;
    std::string error;
    ASSERT_TRUE(riffFormatOf(madeFile("odd.wav", file), &format, &error)) << error;
    // An unknown GUID is no parse error: the header reads successfully, the tag is left
    // unresolved, and the other fields are still filled in.
    EXPECT_EQ(format.formatTag, 0xFFFE);
    EXPECT_EQ(format.numChannels, 2);
    EXPECT_EQ(format.bitsPerSample, 16);
}

// The data chunk is looked for among the first few thousand chunks: a
// tail of zeros reads as empty chunks, 8 bytes each, and a gigabyte of
// them is not walked.
TEST_F(TrackExtractorTest, TheDataChunkIsLookedForAmongTheFirstChunks) {
    // fmt: PCM, mono, 8000 Hz, 16 bits.
    const std::vector<uint8_t> fmt = {'R',  'I',  'F', 'F', 0,    0,    0, 0, 'W', 'A', 'V', 'E',
                                      'f',  'm',  't', ' ', 16,   0,    0, 0, 1,   0,   1,   0,
                                      0x40, 0x1F, 0,   0,   0x80, 0x3E, 0, 0, 2,   0,   16,  0};
    const std::vector<uint8_t> empty = {'j', 'u', 'n', 'k', 0, 0, 0, 0};
    const std::vector<uint8_t> data = {'d', 'a', 't', 'a', 2, 0, 0, 0, 1, 2};
    // The two counts lie on either side of the limit of 4096. With fmt in front, the data chunk is
    // the 4002nd chunk in the first case and the 5002nd in the second.
    for (const auto& [chunks, found] : {std::make_pair(4000, true), std::make_pair(5000, false)}) {
        SCOPED_TRACE(std::to_string(chunks) + " empty chunks before the data");
        // The RIFF size in this header stays 0 however long the file grows, so the first case
        // succeeds only if the walk does not stop at that size.
        std::vector<uint8_t> file = fmt;
        for (int i = 0; i < chunks; ++i) file.insert(file.end(), empty.begin(), empty.end());
        file.insert(file.end(), data.begin(), data.end());
        kzhost::RiffFormat format;
        std::string error;
        EXPECT_EQ(riffFormatOf(madeFile("chunks.wav", file), &format, &error), found);
        if (found) {
            // The payload is the last 2 bytes of the file. With 4000 empty chunks it starts at 36
            // + 32000 + 8 = 32044.
            EXPECT_EQ(format.dataOffset, file.size() - 2);
        } else {
            EXPECT_EQ(error, "no data chunk among the first 4096 chunks");
        }
    }
}

// A chunk before fmt may be larger than 2 GiB: its skip must not wrap to a
// backwards seek where long is 32 bits. The file is sparse; the chunk
// chain after the big chunk is placed by a build-machine tool.
TEST_F(TrackExtractorTest, ChunkPastTwoGibibytesIsSkipped) {
    // 2415919104 bytes, which fits an unsigned 32-bit size but reads as -1879048192 in a signed
    // one.
    const uint32_t junkSize = 0x90000000u;
    std::vector<uint8_t> head = {'R', 'I', 'F', 'F', 0,   0,   0, 0, 'W', 'A',
                                 'V', 'E', 'j', 'u', 'n', 'k', 0, 0, 0,   0};
    // The size field follows the chunk's name at offset 12, so it fills bytes 16 to 19, lowest
    // byte first: 00 00 00 90 in hex.
    for (int i = 0; i < 4; ++i) head[16 + i] = static_cast<uint8_t>(junkSize >> (8 * i));
    // fmt: PCM, mono, 8000 Hz, 16 bits; then an empty data chunk.
    const std::vector<uint8_t> tail = {'f', 'm',  't',  ' ', 16,  0,    0,    0, 1, 0, 1,
                                       0,   0x40, 0x1F, 0,   0,   0x80, 0x3E, 0, 0, 2, 0,
                                       16,  0,    'd',  'a', 't', 'a',  0,    0, 0, 0};
    const std::string path = mDir.file("junk.wav");
    const std::string tailPath = mDir.file("tail.bin");
    kzhost_test::writeBytes(path, head);
    kzhost_test::writeBytes(tailPath, tail);
    std::string error;
    // With seek_bytes the seek value counts bytes instead of blocks, which puts the tail exactly
    // where the big chunk ends, at 20 + 2415919104. The gap between is never written and reads as
    // zeros.
    ASSERT_TRUE(kztest::makeFixture(
        {"dd", "status=none", "if=" + tailPath, "of=" + path, "oflag=seek_bytes", "conv=notrunc",
         "seek=" + std::to_string(head.size() + junkSize)},
        &error))
        << error;

    kzhost::RiffFormat format;
    ASSERT_TRUE(riffFormatOf(path, &format, &error)) << error;
    // These values exist only in the fmt chunk behind the big one, so they can match only if the
    // skip went forward to the right place.
    EXPECT_EQ(format.formatTag, 1);
    EXPECT_EQ(format.numChannels, 1);
    EXPECT_EQ(format.sampleRate, 8000u);
}

TEST_F(TrackExtractorTest, PayloadIsTheDataChunkWithTimes) {
    const std::string path = make({"s16", 44100, 2, 20000, "pcm_s16le"});
    std::vector<int16_t> reference;
    std::string error;
    // Decoding 16-bit PCM changes no sample, so ffmpeg's output serves as an independent copy of
    // the data chunk.
    ASSERT_TRUE(kztest::ffmpegDecode(path, {}, &reference, &error)) << error;

    sp<TrackExtractor> track = open(path, HostOptions::WavInfo::kMeta);
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(track->start(), android::OK);
    std::vector<uint8_t> payload;
    int64_t expectedTimeUs = 0;
    MediaBuffer* buffer = nullptr;
    while (track->read(&buffer) == android::OK) {
        int64_t timeUs = -1;
        EXPECT_TRUE(buffer->meta_data()->findInt64(android::kKeyTime, &timeUs));
        // The expected time is derived from the bytes of all earlier buffers, so the check holds
        // for any buffer size the extractor chooses, and a gap or an overlap in the times fails
        // it.
        EXPECT_EQ(timeUs, expectedTimeUs);
        const std::vector<uint8_t> bytes = bytesOf(buffer);
        // The payload grows before the next time is computed, as that time is the end of this
        // buffer. A stereo frame has 4 bytes: after 4096 bytes the time is (1024 * 1000000 +
        // 22050) / 44100 = 23220. Working from the total keeps rounding errors from adding up.
        payload.insert(payload.end(), bytes.begin(), bytes.end());
        // The packet's sample position in microseconds, rounded to nearest.
        expectedTimeUs = (static_cast<int64_t>(payload.size() / 4) * 1000000 + 22050) / 44100;
        buffer->release();
        // The only buffer handed out has come back, so a count above zero would mean that one was
        // lost on the way.
        EXPECT_EQ(track->outstandingBuffers(), 0u);
    }
    // The reference counts 16-bit samples, the payload bytes. The sizes must agree before memcmp,
    // or it could read past the shorter one.
    ASSERT_EQ(payload.size(), reference.size() * 2);
    EXPECT_EQ(memcmp(payload.data(), reference.data(), payload.size()), 0);
    // The loop ends on any status other than OK. This further read tells a regular end of stream
    // from a failure, and shows that the end is reported again when asked again.
    EXPECT_EQ(track->read(&buffer), android::ERROR_END_OF_STREAM);
    track->stop();
}

// Long recordings pass 2 GiB; a 32-bit target must still open them. The
// header says so (8000 Hz mono 16-bit PCM, data to the end of 3 GiB), and a
// build-machine tool grows the file sparse, so it takes no disk space.
TEST_F(TrackExtractorTest, FilePastTwoGibibytesOpens) {
    // The whole file is 3 GiB, less the 44 header bytes: 3221225428. The unsigned literal matters,
    // as 3 << 30 does not fit a 32-bit int.
    const uint32_t dataSize = (3u << 30) - 44;
    std::vector<uint8_t> header = {'R', 'I', 'F',  'F',  0,   0,   0,    0,    'W', 'A', 'V',
                                   'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,   1,   0,
                                   1,   0,   0x40, 0x1F, 0,   0,   0x80, 0x3E, 0,   0,   2,
                                   0,   16,  0,    'd',  'a', 't', 'a',  0,    0,   0,   0};
    // The RIFF size at offset 4 covers everything after its own field, hence 36 bytes more than
    // the data size at offset 40. Together with the 8 bytes before it that makes exactly 3 GiB.
    for (int i = 0; i < 4; ++i) {
        header[4 + i] = static_cast<uint8_t>((dataSize + 36) >> (8 * i));
        header[40 + i] = static_cast<uint8_t>(dataSize >> (8 * i));
    }
    const std::string path = madeFile("long.wav", header);
    std::string error;
    ASSERT_TRUE(kztest::makeFixture({"truncate", "-s", "3G", path}, &error)) << error;

    sp<TrackExtractor> track = open(path, HostOptions::WavInfo::kMeta);
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(track->start(), android::OK);
    MediaBuffer* buffer = nullptr;
    ASSERT_EQ(track->read(&buffer), android::OK);
    EXPECT_GT(buffer->range_length(), 0u);
    buffer->release();
    track->stop();
}

TEST_F(TrackExtractorTest, InbandRecordComesFirstAndOnlyOnce) {
    const std::string path = make({"s16", 8000, 1, 16000, "pcm_s16le"});
    sp<TrackExtractor> meta = open(path, HostOptions::WavInfo::kMeta);
    // The same file opened a second time with the other setting; the record from the first track
    // is the reference for this one's first buffer.
    sp<TrackExtractor> inband = open(path, HostOptions::WavInfo::kInband);
    ASSERT_NE(meta, nullptr);
    ASSERT_NE(inband, nullptr);
    uint32_t type;
    const void* data;
    size_t size;
    ASSERT_TRUE(meta->getFormat()->findData(android::kKeyWavInfo, &type, &data, &size));
    const std::vector<uint8_t> record(static_cast<const uint8_t*>(data),
                                      static_cast<const uint8_t*>(data) + size);
    // In this mode the record travels as a buffer only, so the format must not carry it as well.
    EXPECT_FALSE(inband->getFormat()->hasData(android::kKeyWavInfo));

    // The first read seeks, yet the record still comes first.
    MediaSource::ReadOptions seek;
    // The file holds 16000 frames at 8000 Hz, two seconds. This target is exactly frame 8000 and
    // the later one exactly frame 4000, so both times can be compared for equality.
    seek.setSeekTo(1000000);
    MediaBuffer* buffer = nullptr;
    ASSERT_EQ(inband->read(&buffer, &seek), android::OK);
    EXPECT_EQ(bytesOf(buffer), record);
    buffer->release();
    // No options are passed here, yet the time must be the seek target: the seek given with the
    // first read has to be kept until the record is out, then applied to the first payload.
    ASSERT_EQ(inband->read(&buffer), android::OK);
    int64_t timeUs = -1;
    EXPECT_TRUE(buffer->meta_data()->findInt64(android::kKeyTime, &timeUs));
    EXPECT_EQ(timeUs, 1000000);
    buffer->release();

    // A later seek lands on its time with payload, not the record again.
    seek.setSeekTo(500000);
    ASSERT_EQ(inband->read(&buffer, &seek), android::OK);
    EXPECT_TRUE(buffer->meta_data()->findInt64(android::kKeyTime, &timeUs));
    EXPECT_EQ(timeUs, 500000);
    // A size unlike the record's 20 bytes shows that this buffer is payload.
    EXPECT_NE(bytesOf(buffer).size(), record.size());
    buffer->release();
}

TEST_F(TrackExtractorTest, AdpcmBuffersHoldWholeBlocks) {
    for (const char* codec : {"adpcm_ima_wav", "adpcm_ms"}) {
        SCOPED_TRACE(codec);
        const std::string path = make({codec, 22050, 2, 30000, codec});
        sp<TrackExtractor> track = open(path, HostOptions::WavInfo::kMeta);
        ASSERT_NE(track, nullptr);
        uint32_t type;
        const void* data;
        size_t size;
        ASSERT_TRUE(track->getFormat()->findData(android::kKeyWavInfo, &type, &data, &size));
        const size_t blockAlign = le16(static_cast<const uint8_t*>(data) + 12);
        // The block size is the divisor in the loop below, so zero has to end the test here.
        ASSERT_GT(blockAlign, 0u);
        MediaBuffer* buffer = nullptr;
        size_t buffers = 0;
        while (track->read(&buffer) == android::OK) {
            // An ADPCM block starts with the state its samples are decoded from, so a buffer that
            // ended inside a block would leave the next one without a header.
            EXPECT_EQ(buffer->range_length() % blockAlign, 0u);
            EXPECT_GT(buffer->range_length(), 0u);
            buffer->release();
            ++buffers;
        }
        // With a single buffer the loop would say nothing about where the extractor splits the
        // data.
        EXPECT_GT(buffers, 1u);
    }
}

TEST(BufferPoolTest, ReusesReturnedBuffersAndGrowsWhenAllAreOut) {
    kzhost::BufferPool pool;
    MediaBuffer* first = pool.acquire(4096);
    MediaBuffer* second = pool.acquire(4096);
    EXPECT_NE(first, second) << "a buffer still held is not handed out again";
    EXPECT_EQ(pool.outstanding(), 2u);
    // Leaves a time on the buffer before it goes back, so that the check after the next acquire
    // can tell whether reuse clears the metadata.
    first->meta_data()->setInt64(android::kKeyTime, 5);
    first->release();
    second->release();
    EXPECT_EQ(pool.outstanding(), 0u);

    MediaBuffer* again = pool.acquire(1000);
    // Both returned buffers hold 4096 bytes, so either may serve a request for 1000. The range
    // must be the size asked for, not the capacity.
    EXPECT_TRUE(again == first || again == second);
    EXPECT_EQ(again->range_length(), 1000u);
    int64_t staleTimeUs;
    EXPECT_FALSE(again->meta_data()->findInt64(android::kKeyTime, &staleTimeUs));
    again->release();

    // No buffer so far was requested this large, so the pool has to provide more capacity instead
    // of returning a buffer that is too small.
    MediaBuffer* larger = pool.acquire(100000);
    EXPECT_GE(larger->size(), 100000u);
    larger->release();

#ifdef KZ_COUNT_ALLOCATIONS
    // Counting starts once the pool already holds returned buffers that fit 4096 bytes. From then
    // on a full cycle of acquiring, stamping and releasing must not touch the heap, so the total
    // over 100 rounds is zero.
    kztest::startCountingAllocations();
    for (int i = 0; i < 100; ++i) {
        MediaBuffer* buffer = pool.acquire(4096);
        buffer->meta_data()->setInt64(android::kKeyTime, i);
        buffer->release();
    }
    EXPECT_EQ(kztest::stopCountingAllocations(), 0u);
#endif
}

}  // namespace
