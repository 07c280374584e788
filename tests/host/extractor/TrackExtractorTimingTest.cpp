// Times the extractor puts on a track's buffers: WAV from the data chunk's
// block geometry (whole, after seeks, on cut files), ADTS from its frame
// clock where the demuxer gives none, and a stream that changes mid-way.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>

#include "AdtsStream.h"
#include "EndToEnd.h"
#include "FileBytes.h"
#include "InputStream.h"
#include "KzAudioDecoder.h"
#include "Mp4Boxes.h"
#include "RiffFormat.h"
#include "TrackExtractor.h"
#include "WavGeometry.h"

namespace {

using android::MediaBuffer;
using android::MediaSource;
using android::sp;
using kzhost::HostOptions;
using kzhost::TrackExtractor;
using kztest::TempDir;

using kzhost_test::Bytes;
using kzhost_test::fileBytes;
using kzhost_test::writeBytes;

sp<TrackExtractor> openTrack(const std::string& path) {
    std::string error;
    sp<TrackExtractor> track = TrackExtractor::open(path.c_str(), HostOptions(), &error);
    EXPECT_NE(track, nullptr) << error;
    return track;
}

kzhost::RiffFormat riffFormatOf(const std::string& path) {
    std::string error;
    kzhost::RiffFormat format{};
    std::unique_ptr<kzhost::InputStream> input = kzhost::InputStream::open(path.c_str(), &error);
    EXPECT_NE(input, nullptr) << error;
    if (input) {
        EXPECT_TRUE(kzhost::readRiffFormat(*input, &format, &error)) << error;
    }
    return format;
}

int64_t timeOf(MediaBuffer* buffer) {
    int64_t timeUs = -1;
    EXPECT_TRUE(buffer->meta_data()->findInt64(android::kKeyTime, &timeUs));
    return timeUs;
}

struct GeometryCase {
    const char* name;
    std::vector<std::string> encode;  // ffmpeg output options
    int sampleRate;
    int framesPerBlock;  // what the decoder makes of one block
};

// ffmpeg states the MS ADPCM byte rate as half the real one (16000 for
// 32000 Hz stereo): positions by it land at half the asked time.
const GeometryCase kGeometryCases[] = {
    {"ms_stereo_32k", {"-ac", "2", "-ar", "32000", "-c:a", "adpcm_ms"}, 32000, 1012},
    {"ima_mono_22k", {"-ac", "1", "-ar", "22050", "-c:a", "adpcm_ima_wav"}, 22050, 2041},
    {"pcm16_stereo_44k", {"-ac", "2", "-ar", "44100", "-c:a", "pcm_s16le"}, 44100, 1},
    {"pcm8_mono_8k", {"-ac", "1", "-ar", "8000", "-c:a", "pcm_u8"}, 8000, 1},
};

class WavGeometryTest : public testing::TestWithParam<GeometryCase> {
protected:
    void SetUp() override {
        KZ_SKIP_WITHOUT_TOOL("ffmpeg");
        mPath = mDir.file(std::string(GetParam().name) + ".wav");
        std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error",         "-y",
                                         "-f",     "lavfi",    "-i", "sine=f=440:d=6"};
        argv.insert(argv.end(), GetParam().encode.begin(), GetParam().encode.end());
        argv.push_back(mPath);
        std::string error;
        ASSERT_TRUE(kztest::makeFixture(argv, &error)) << error;
        mFile = fileBytes(mPath);
        mFormat = riffFormatOf(mPath);
        ASSERT_GT(mFormat.dataOffset, 0u);
    }

    TempDir mDir;
    std::string mPath;
    Bytes mFile;
    kzhost::RiffFormat mFormat;
};

// After a seek the buffer lands on a block boundary at or before the asked
// time, carries that block's time, and holds the file's bytes from there.
TEST_P(WavGeometryTest, SeekLandsOnTheBlockAtOrBeforeTheTime) {
    const GeometryCase& c = GetParam();
    const int64_t blockUs = static_cast<int64_t>(c.framesPerBlock) * 1000000 / c.sampleRate;
    sp<TrackExtractor> track = openTrack(mPath);
    ASSERT_NE(track, nullptr);
    for (int64_t askedUs : {3300000LL, 700000LL, 5000001LL, 0LL}) {
        SCOPED_TRACE(askedUs);
        MediaSource::ReadOptions seek;
        seek.setSeekTo(askedUs);
        MediaBuffer* buffer = nullptr;
        ASSERT_EQ(track->read(&buffer, &seek), android::OK);
        const int64_t timeUs = timeOf(buffer);
        EXPECT_LE(timeUs, askedUs);
        EXPECT_LE(askedUs - timeUs, blockUs + 1);
        // The block that starts at this time, by the frame count alone.
        const int64_t frame = (timeUs * c.sampleRate + 500000) / 1000000;
        ASSERT_EQ(frame % c.framesPerBlock, 0);
        const size_t at =
            mFormat.dataOffset + static_cast<size_t>(frame / c.framesPerBlock) * mFormat.blockAlign;
        ASSERT_LE(at + buffer->range_length(), mFile.size());
        const uint8_t* bytes = static_cast<const uint8_t*>(buffer->data()) + buffer->range_offset();
        EXPECT_TRUE(std::equal(bytes, bytes + buffer->range_length(), mFile.begin() + at));
        buffer->release();
    }
}

// A whole read: every buffer's time is the frames of the bytes before it.
TEST_P(WavGeometryTest, BufferTimesCountTheFramesBefore) {
    const GeometryCase& c = GetParam();
    sp<TrackExtractor> track = openTrack(mPath);
    ASSERT_NE(track, nullptr);
    int64_t bytesBefore = 0;
    MediaBuffer* buffer = nullptr;
    while (track->read(&buffer) == android::OK) {
        const int64_t frames = bytesBefore / mFormat.blockAlign * c.framesPerBlock;
        EXPECT_EQ(timeOf(buffer), (frames * 1000000 + c.sampleRate / 2) / c.sampleRate);
        bytesBefore += static_cast<int64_t>(buffer->range_length());
        buffer->release();
    }
    EXPECT_GT(bytesBefore, 0);
    EXPECT_EQ(track->failure(), "");
}

TEST_P(WavGeometryTest, SeekPastTheEndEndsTheTrack) {
    sp<TrackExtractor> track = openTrack(mPath);
    ASSERT_NE(track, nullptr);
    MediaSource::ReadOptions seek;
    seek.setSeekTo(60000000);
    MediaBuffer* buffer = nullptr;
    EXPECT_EQ(track->read(&buffer, &seek), android::ERROR_END_OF_STREAM);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(track->read(&buffer), android::ERROR_END_OF_STREAM);
    EXPECT_EQ(track->failure(), "");
    // The track still seeks back into its audio.
    seek.setSeekTo(1000000);
    ASSERT_EQ(track->read(&buffer, &seek), android::OK);
    EXPECT_LE(timeOf(buffer), 1000000);
    buffer->release();
}

INSTANTIATE_TEST_SUITE_P(Formats, WavGeometryTest, testing::ValuesIn(kGeometryCases),
                         [](const testing::TestParamInfo<GeometryCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(WavGeometry, HostileCountsStayInRange) {
    kzhost::RiffFormat format{};
    format.formatTag = 2;
    format.numChannels = 2;
    format.sampleRate = 1;
    format.blockAlign = 1;
    format.samplesPerBlock = 1;
    format.dataOffset = 44;
    format.dataSize = kzhost::kUnknownDataSize;
    kzhost::WavGeometry geometry;
    ASSERT_TRUE(kzhost::wavGeometryOf(format, 1000, &geometry));
    EXPECT_EQ(geometry.dataEnd, 1000u);
    EXPECT_EQ(kzhost::wavPositionAt(geometry, -5), 44u);
    // Frame and byte counts past 64 bits lie past any end.
    format.sampleRate = UINT32_MAX;
    format.blockAlign = UINT16_MAX;
    ASSERT_TRUE(kzhost::wavGeometryOf(format, 1000, &geometry));
    EXPECT_EQ(kzhost::wavPositionAt(geometry, INT64_MAX), UINT64_MAX);
    EXPECT_EQ(kzhost::wavPositionAt(geometry, INT64_MAX / 1000000), UINT64_MAX);
    EXPECT_EQ(kzhost::wavTimeAt(geometry, 44 + 3 * 65535), 0);
    // No block size, no frames per block, no rate: no geometry to divide by.
    for (auto spoil : {+[](kzhost::RiffFormat* f) { f->blockAlign = 0; },
                       +[](kzhost::RiffFormat* f) { f->samplesPerBlock = 0; },
                       +[](kzhost::RiffFormat* f) { f->sampleRate = 0; }}) {
        kzhost::RiffFormat spoilt = format;
        spoil(&spoilt);
        EXPECT_FALSE(kzhost::wavGeometryOf(spoilt, 1000, &geometry));
    }
    format.formatTag = 0x11;  // IMA: a block no longer than its header
    format.blockAlign = 8;
    EXPECT_FALSE(kzhost::wavGeometryOf(format, 1000, &geometry));
}

// Cut ADPCM files sought into and past the cut: every buffer the decoder
// reads after the seek carries a time, so the WAV decoder runs to the end
// of the track without stopping the process.
TEST(WavTruncatedSeekSweep, EveryBufferAfterTheSeekIsTimed) {
    KZ_SKIP_WITHOUT_TOOL("ffmpeg");
    TempDir dir;
    struct Source {
        const char* name;
        std::vector<std::string> encode;
    };
    const Source sources[] = {
        {"ima", {"-ac", "2", "-c:a", "adpcm_ima_wav"}},
        {"ms", {"-ac", "1", "-ar", "22050", "-c:a", "adpcm_ms"}},
    };
    for (const Source& source : sources) {
        const std::string whole = dir.file(std::string(source.name) + ".wav");
        std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error",     "-y",
                                         "-f",     "lavfi",    "-i", "sine=d=0.5"};
        argv.insert(argv.end(), source.encode.begin(), source.encode.end());
        argv.push_back(whole);
        std::string error;
        ASSERT_TRUE(kztest::makeFixture(argv, &error)) << error;
        const Bytes bytes = fileBytes(whole);
        const size_t dataOffset = riffFormatOf(whole).dataOffset;
        for (size_t cut : {dataOffset + 1, dataOffset + 700, dataOffset + 1024, bytes.size() / 3,
                           bytes.size() / 2 + 13, bytes.size() - 1}) {
            const std::string path = dir.file("cut.wav");
            writeBytes(path, bytes, cut);
            for (int64_t seekUs : {0LL, 100000LL, 300000LL, 450000LL, 2000000LL}) {
                SCOPED_TRACE(std::string(source.name) + " cut at " + std::to_string(cut) +
                             ", seek to " + std::to_string(seekUs));
                sp<TrackExtractor> track = openTrack(path);
                ASSERT_NE(track, nullptr);
                sp<MediaSource> decoder = CreateKzAudioDecoder(track, "WAV");
                ASSERT_NE(decoder, nullptr);
                ASSERT_EQ(decoder->start(), android::OK);
                MediaSource::ReadOptions seek;
                seek.setSeekTo(seekUs);
                const MediaSource::ReadOptions* options = &seek;
                android::status_t err;
                MediaBuffer* buffer = nullptr;
                int64_t lastUs = -1;
                while ((err = decoder->read(&buffer, options)) == android::OK ||
                       err == android::INFO_FORMAT_CHANGED) {
                    if (err == android::OK) {
                        const int64_t timeUs = timeOf(buffer);
                        EXPECT_GE(timeUs, lastUs);
                        EXPECT_LE(timeUs, std::max<int64_t>(seekUs, lastUs + 1) + 1000000);
                        lastUs = timeUs;
                        buffer->release();
                    }
                    options = nullptr;
                }
                EXPECT_EQ(err, android::ERROR_END_OF_STREAM);
                EXPECT_EQ(track->failure(), "");
                decoder->stop();
            }
        }
    }
}

// What the track says when its stream changes from 44100 Hz to 22050 Hz.
std::string changeText(int channels, int64_t atUs) {
    char text[160];
    snprintf(text, sizeof(text),
             "the stream changes from 44100 Hz %d ch AAC LC to 22050 Hz %d ch AAC LC at %.3f s; a "
             "track is decoded with one configuration",
             channels, channels, static_cast<double>(atUs) / 1e6);
    return text;
}

class AdtsTimingTest : public testing::Test {
protected:
    void SetUp() override { KZ_SKIP_WITHOUT_TOOL("ffmpeg"); }

    std::string encode(const std::string& name, int rate) {
        const std::string path = mDir.file(name);
        std::string error;
        EXPECT_TRUE(kztest::makeFixture(
            {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=d=3", "-ac", "2",
             "-ar", std::to_string(rate), "-c:a", "aac", path},
            &error))
            << error;
        return path;
    }

    TempDir mDir;
};

// A damaged start: the first frame's length field is 0 (libavformat's
// parser then finds a false sync word inside it and gives no times at
// all), or a stray frame of another stream stands before the first. The
// track is still configured from the real frames, and every buffer is
// timed, by the frame clock where libavformat gives no time. A seek in a
// stream without times ends the track with a reason instead of handing
// out untimed buffers.
struct DamagedStart {
    const char* name;
    void (*damage)(Bytes* adts);
    // Whether libavformat still times the frames (and so can seek).
    bool demuxerTimes;
};

const DamagedStart kDamagedStarts[] = {
    {"first frame length 0",
     [](Bytes* adts) {
         (*adts)[3] &= 0xFC;
         (*adts)[4] = 0;
         (*adts)[5] &= 0x1F;
     },
     false},
    {"stray 96 kHz mono frame first",
     [](Bytes* adts) {
         // Sync, MPEG-4 LC, 96000 Hz, 1 channel, 16 bytes, no CRC.
         const Bytes stray = {0xFF, 0xF1, 0x40, 0x40, 0x02, 0x1F, 0xFC, 0, 0, 0, 0, 0, 0, 0, 0, 0};
         adts->insert(adts->begin(), stray.begin(), stray.end());
     },
     true},
};

class AdtsDamagedStartTest : public AdtsTimingTest,
                             public testing::WithParamInterface<DamagedStart> {};

TEST_P(AdtsDamagedStartTest, StreamIsConfiguredByItsFramesAndEveryBufferIsTimed) {
    Bytes bytes = fileBytes(encode("a.aac", 44100));
    ASSERT_GT(bytes.size(), 7u);
    GetParam().damage(&bytes);
    const std::string path = mDir.file("broken.aac");
    writeBytes(path, bytes, bytes.size());

    for (bool seeking : {false, true}) {
        SCOPED_TRACE(seeking ? "with a seek" : "whole");
        sp<TrackExtractor> track = openTrack(path);
        ASSERT_NE(track, nullptr);
        int32_t rate = 0, channels = 0;
        ASSERT_TRUE(track->getFormat()->findInt32(android::kKeySampleRate, &rate));
        ASSERT_TRUE(track->getFormat()->findInt32(android::kKeyChannelCount, &channels));
        EXPECT_EQ(rate, 44100);
        EXPECT_EQ(channels, 2);
        MediaSource::ReadOptions seek;
        seek.setSeekTo(1000000);
        MediaBuffer* buffer = nullptr;
        int64_t lastUs = -1;
        int64_t firstUs = -1;
        size_t buffers = 0;
        android::status_t err;
        while ((err = track->read(&buffer, seeking && buffers == 0 ? &seek : nullptr)) ==
               android::OK) {
            const int64_t timeUs = timeOf(buffer);
            if (buffers == 0) firstUs = timeUs;
            // One 1024-sample frame after the other.
            if (lastUs >= 0) {
                EXPECT_NEAR(timeUs - lastUs, 23220, 1);
            }
            lastUs = timeUs;
            ++buffers;
            buffer->release();
        }
        if (seeking && !GetParam().demuxerTimes) {
            // Nothing tells where 1 s is: the track says so and hands out
            // nothing untimed.
            EXPECT_EQ(err, android::UNKNOWN_ERROR);
            EXPECT_EQ(buffers, 0u);
            EXPECT_EQ(track->failure(),
                      "cannot seek to 1.000 s: the input cannot be repositioned there, and its "
                      "audio carries no times to find that point by reading on");
            continue;
        }
        EXPECT_EQ(err, android::ERROR_END_OF_STREAM);
        EXPECT_GT(buffers, 80u);
        EXPECT_EQ(track->failure(), "");
        if (seeking) {
            EXPECT_EQ(firstUs, 998458);  // the frame that holds 1 s
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Starts, AdtsDamagedStartTest, testing::ValuesIn(kDamagedStarts),
                         [](const testing::TestParamInfo<DamagedStart>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

// A first frame whose length field says 8191 bytes: libavformat takes that
// many bytes for one frame, and times every later frame as if that had been
// one. The frames inside it go on one by one, the one it cuts off is
// dropped, and every other frame keeps the time it has in the whole file.
TEST_F(AdtsTimingTest, FramesSwallowedByADamagedLengthGoOnAtTheirOwnTimes) {
    // A chirp: no two frames alike, so each frame's bytes name its place.
    const std::string clean = mDir.file("clean.aac");
    std::string error;
    ASSERT_TRUE(kztest::makeFixture(
        {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
         "aevalsrc='0.3*sin(2*PI*(300+100*t)*t)':d=4:s=44100", "-c:a", "aac", clean},
        &error))
        << error;
    Bytes bytes = fileBytes(clean);
    ASSERT_GT(bytes.size(), 8191u + 1000);
    const unsigned length = 8191;
    bytes[3] = static_cast<uint8_t>((bytes[3] & 0xFC) | (length >> 11));
    bytes[4] = static_cast<uint8_t>((length >> 3) & 0xFF);
    bytes[5] = static_cast<uint8_t>((bytes[5] & 0x1F) | ((length & 7) << 5));
    const std::string damaged = mDir.file("damaged.aac");
    writeBytes(damaged, bytes, bytes.size());

    std::map<Bytes, int64_t> cleanTimes;
    sp<TrackExtractor> whole = openTrack(clean);
    ASSERT_NE(whole, nullptr);
    MediaBuffer* buffer = nullptr;
    while (whole->read(&buffer) == android::OK) {
        const uint8_t* data = static_cast<const uint8_t*>(buffer->data()) + buffer->range_offset();
        cleanTimes.emplace(Bytes(data, data + buffer->range_length()), timeOf(buffer));
        buffer->release();
    }

    sp<TrackExtractor> track = openTrack(damaged);
    ASSERT_NE(track, nullptr);
    size_t buffers = 0;
    size_t matched = 0;
    while (track->read(&buffer) == android::OK) {
        const uint8_t* data = static_cast<const uint8_t*>(buffer->data()) + buffer->range_offset();
        const auto found = cleanTimes.find(Bytes(data, data + buffer->range_length()));
        // The first frame carries the bytes behind it; every other is a
        // frame of the whole file.
        if (buffers > 0) {
            ASSERT_NE(found, cleanTimes.end()) << "buffer " << buffers;
            EXPECT_EQ(timeOf(buffer), found->second) << "buffer " << buffers;
            ++matched;
        }
        ++buffers;
        buffer->release();
    }
    EXPECT_GE(matched + 3, cleanTimes.size()) << "only the first and the cut frame are lost";
}

// Two ADTS streams of different rates, one after the other: the first is
// served whole, then the track ends with an error that says what changed.
TEST_F(AdtsTimingTest, ChangeOfRateEndsTheTrackWithAReason) {
    Bytes joined = fileBytes(encode("a44.aac", 44100));
    const size_t firstBytes = joined.size();
    const Bytes second = fileBytes(encode("a22.aac", 22050));
    joined.insert(joined.end(), second.begin(), second.end());
    const std::string path = mDir.file("rc.aac");
    writeBytes(path, joined, joined.size());

    sp<TrackExtractor> track = openTrack(path);
    ASSERT_NE(track, nullptr);
    MediaBuffer* buffer = nullptr;
    size_t payloadBytes = 0;
    int64_t lastUs = -1;
    android::status_t err;
    while ((err = track->read(&buffer)) == android::OK) {
        EXPECT_EQ(track->failure(), "");
        payloadBytes += buffer->range_length();
        lastUs = timeOf(buffer);
        buffer->release();
    }
    EXPECT_EQ(err, android::UNKNOWN_ERROR);
    // The first stream's frames, headers off: most of its bytes.
    EXPECT_GT(payloadBytes, firstBytes * 9 / 10);
    EXPECT_LT(payloadBytes, firstBytes);
    // The change is at the first frame of the second stream.
    EXPECT_EQ(track->failure(), changeText(2, lastUs + 23220));
    EXPECT_EQ(track->read(&buffer), android::UNKNOWN_ERROR);
}

// A stream cut inside a frame header, at every byte of it: the track ends
// as at its end, with the same frames, at the same times, as the stream
// cut just before that header.
TEST_F(AdtsTimingTest, CutInsideAFrameHeaderEndsTheTrackAsAtItsEnd) {
    const Bytes whole = fileBytes(encode("whole.aac", 44100));
    size_t header = 0;
    // Two seconds in, past what probing the stream reads ahead.
    for (int frame = 0; frame < 86 && header + 7 <= whole.size(); ++frame) {
        header += kzhost::adtsFrameLength(whole.data() + header);
    }
    ASSERT_LT(header + 7, whole.size());

    using Served = std::vector<std::pair<Bytes, int64_t>>;
    const auto serve = [&](size_t into, Served* served) {
        const std::string path = mDir.file("cut.aac");
        writeBytes(path, whole, header + into);
        sp<TrackExtractor> track = openTrack(path);
        ASSERT_NE(track, nullptr);
        MediaBuffer* buffer = nullptr;
        android::status_t err;
        while ((err = track->read(&buffer)) == android::OK) {
            const uint8_t* data =
                static_cast<const uint8_t*>(buffer->data()) + buffer->range_offset();
            served->emplace_back(Bytes(data, data + buffer->range_length()), timeOf(buffer));
            buffer->release();
        }
        EXPECT_EQ(err, android::ERROR_END_OF_STREAM) << track->failure();
    };
    Served beforeHeader;
    serve(0, &beforeHeader);
    ASSERT_EQ(beforeHeader.size(), 86u);
    for (size_t into = 1; into < 7; ++into) {
        SCOPED_TRACE("cut " + std::to_string(into) + " bytes into the header");
        Served served;
        serve(into, &served);
        EXPECT_TRUE(served == beforeHeader);
    }
}

// An MP4 track whose second half has a sample description of its own, at
// 22050 Hz: the first half is served, then the track ends with what
// changed and when.
TEST(Mp4ConfigurationChange, SecondSampleDescriptionEndsTheTrack) {
    KZ_SKIP_WITHOUT_TOOL("ffmpeg");
    using kzhost_test::be32;
    using kzhost_test::be32At;
    using kzhost_test::box;
    using kzhost_test::joined;
    TempDir dir;
    const std::string made = dir.file("made.m4a");
    std::string error;
    ASSERT_TRUE(kztest::makeFixture({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                     "sine=d=4", "-ac", "1", "-c:a", "aac", made},
                                    &error))
        << error;
    Bytes mp4 = fileBytes(made);
    std::vector<size_t> parents;
    const size_t stsz =
        kzhost_test::boxAt(mp4, {"moov", "trak", "mdia", "minf", "stbl", "stsz"}, &parents);
    const size_t stco =
        kzhost_test::boxAt(mp4, {"moov", "trak", "mdia", "minf", "stbl", "stco"}, &parents);
    const size_t mp4a =
        kzhost_test::boxAt(mp4, {"moov", "trak", "mdia", "minf", "stbl", "stsd", "mp4a"}, &parents);
    ASSERT_NE(stsz, std::string::npos);
    ASSERT_NE(stco, std::string::npos);
    ASSERT_NE(mp4a, std::string::npos);
    ASSERT_EQ(be32At(mp4, stco + 12), 1u) << "one chunk of samples";
    const uint32_t samples = be32At(mp4, stsz + 16);
    const uint32_t half = samples / 2;
    uint32_t firstHalfBytes = 0;
    for (uint32_t i = 0; i < half; ++i) firstHalfBytes += be32At(mp4, stsz + 20 + 4 * i);
    const uint32_t chunk = be32At(mp4, stco + 16);

    // The second description: the same entry, configured for 22050 Hz.
    const Bytes first = kzhost_test::boxBytes(mp4, mp4a);
    const Bytes second =
        kzhost_test::replaceBox(first, {"mp4a", "esds"}, kzhost_test::esdsBox({0x13, 0x88}));
    const Bytes none = {0, 0, 0, 0};  // version and flags
    mp4 = kzhost_test::replaceBox(mp4, {"moov", "trak", "mdia", "minf", "stbl", "stsd"},
                                  box("stsd", joined({none, be32(2), first, second})));
    mp4 = kzhost_test::replaceBox(mp4, {"moov", "trak", "mdia", "minf", "stbl", "stsc"},
                                  box("stsc", joined({none, be32(2), be32(1), be32(half), be32(1),
                                                      be32(2), be32(samples - half), be32(2)})));
    mp4 = kzhost_test::replaceBox(
        mp4, {"moov", "trak", "mdia", "minf", "stbl", "stco"},
        box("stco", joined({none, be32(2), be32(chunk), be32(chunk + firstHalfBytes)})));
    const std::string path = dir.file("two.m4a");
    writeBytes(path, mp4);

    sp<TrackExtractor> track = openTrack(path);
    ASSERT_NE(track, nullptr);
    MediaBuffer* buffer = nullptr;
    uint32_t served = 0;
    int64_t lastUs = 0;
    android::status_t err;
    while ((err = track->read(&buffer)) == android::OK) {
        ++served;
        lastUs = timeOf(buffer);
        buffer->release();
    }
    EXPECT_EQ(err, android::UNKNOWN_ERROR);
    EXPECT_EQ(served, half);
    EXPECT_EQ(track->failure(), changeText(1, lastUs + 23220));
}

}  // namespace
