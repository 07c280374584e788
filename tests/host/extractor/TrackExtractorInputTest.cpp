// What the extractor reads and refuses: input opened once (a FIFO,
// /dev/stdin), codecs kzdecode does not decode, hostile headers.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

extern "C" {
#include <libavutil/mem.h>
}

#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include "EndToEnd.h"
#include "FileBytes.h"
#include "Mp4Boxes.h"
#include "TrackExtractor.h"

namespace {

using android::MediaBuffer;
using android::MediaSource;
using android::sp;
using kzhost::HostOptions;
using kzhost::TrackExtractor;
using kztest::TempDir;

using kzhost_test::Bytes;
using kzhost_test::fileBytes;
using kzhost_test::joined;
using kzhost_test::writeBytes;

bool encode(const std::vector<std::string>& options, const std::string& path) {
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error",   "-y",
                                     "-f",     "lavfi",    "-i", "sine=d=2"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(path);
    std::string error;
    EXPECT_TRUE(kztest::makeFixture(argv, &error)) << error;
    return error.empty();
}

// Every buffer of the track, its bytes and time, with the first read
// seeking to `seekUs` when that is not negative.
struct Served {
    std::vector<Bytes> buffers;
    std::vector<int64_t> times;
};

Served serve(const std::string& path, int64_t seekUs = -1) {
    Served served;
    std::string error;
    sp<TrackExtractor> track = TrackExtractor::open(path.c_str(), HostOptions(), &error);
    EXPECT_NE(track, nullptr) << error;
    if (track == nullptr) return served;
    MediaSource::ReadOptions seek;
    if (seekUs >= 0) seek.setSeekTo(seekUs);
    MediaBuffer* buffer = nullptr;
    while (track->read(&buffer, seekUs >= 0 && served.buffers.empty() ? &seek : nullptr) ==
           android::OK) {
        const uint8_t* p = static_cast<const uint8_t*>(buffer->data()) + buffer->range_offset();
        served.buffers.emplace_back(p, p + buffer->range_length());
        int64_t timeUs = -1;
        buffer->meta_data()->findInt64(android::kKeyTime, &timeUs);
        served.times.push_back(timeUs);
        buffer->release();
    }
    EXPECT_EQ(track->failure(), "");
    return served;
}

// Writes `bytes` into the write end of a pipe and closes it; stops early
// when the reader has gone.
void feed(int fd, const Bytes& bytes) {
    size_t done = 0;
    while (fd >= 0 && done < bytes.size()) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) break;
        done += static_cast<size_t>(wrote);
    }
    if (fd >= 0) close(fd);
}

class OneOpenTest : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        KZ_SKIP_WITHOUT_TOOL("ffmpeg");
        // A reader that gives up early must fail the test, not end it.
        signal(SIGPIPE, SIG_IGN);
        const std::string codec = GetParam();
        mPath = mDir.file(codec == "wmav2" ? "in.wma" : "in.wav");
        ASSERT_TRUE(encode({"-ac", "2", "-c:a", codec}, mPath));
        mBytes = fileBytes(mPath);
    }

    TempDir mDir;
    std::string mPath;
    Bytes mBytes;
};

// A FIFO streams past once: the track it gives is the file's, byte for
// byte and time for time, also after a seek, which reads on to the time.
TEST_P(OneOpenTest, FifoGivesTheFilesTrack) {
    const std::string fifo = mDir.file("in.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (int64_t seekUs : {-1LL, 1200000LL}) {
        SCOPED_TRACE(seekUs);
        // Opening blocks until the reader opens the other end.
        std::thread writer([&] { feed(::open(fifo.c_str(), O_WRONLY), mBytes); });
        const Served streamed = serve(fifo, seekUs);
        writer.join();
        const Served whole = serve(mPath, seekUs);
        ASSERT_FALSE(whole.buffers.empty());
        EXPECT_TRUE(streamed.buffers == whole.buffers && streamed.times == whole.times);
    }
}

TEST_P(OneOpenTest, StandardInputGivesTheFilesTrack) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const int savedStdin = dup(0);
    ASSERT_GE(savedStdin, 0);
    ASSERT_EQ(dup2(fds[0], 0), 0);
    close(fds[0]);
    std::thread writer([&] { feed(fds[1], mBytes); });
    const Served streamed = serve("/dev/stdin");
    writer.join();
    dup2(savedStdin, 0);
    close(savedStdin);
    const Served whole = serve(mPath);
    ASSERT_FALSE(whole.buffers.empty());
    EXPECT_TRUE(streamed.buffers == whole.buffers && streamed.times == whole.times);
}

INSTANTIATE_TEST_SUITE_P(Formats, OneOpenTest,
                         testing::Values("pcm_s16le", "adpcm_ima_wav", "wmav2"));

struct RefusalCase {
    const char* file;
    std::vector<std::string> encode;
    const char* what;  // how the refusal names the track
};

TEST(TrackRefusal, SaysWhatTheTrackIsAndWhatIsDecoded) {
    KZ_SKIP_WITHOUT_TOOL("ffmpeg");
    const RefusalCase cases[] = {
        {"x.mp3", {"-c:a", "libmp3lame"}, "mp3 audio at 44100 Hz, 1 channel (mp3 container)"},
        {"x.flac", {"-c:a", "flac"}, "flac audio at 44100 Hz, 1 channel (flac container)"},
        {"x.ogg", {"-c:a", "libvorbis"}, "vorbis audio at 44100 Hz, 1 channel (ogg container)"},
    };
    TempDir dir;
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir.file(c.file);
        ASSERT_TRUE(encode(c.encode, path));
        std::string error;
        EXPECT_EQ(TrackExtractor::open(path.c_str(), HostOptions(), &error), nullptr);
        EXPECT_EQ(error, path + " holds " + c.what +
                             ", which kzdecode does not decode; kzdecode decodes WAV (PCM "
                             "8/16-bit, IMA and MS ADPCM), AAC, WMA 1 and 2, and WMA Pro");
    }
    const std::string video = dir.file("video.mkv");
    std::string error;
    ASSERT_TRUE(kztest::makeFixture({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                     "testsrc=d=0.2:s=32x32", "-c:v", "mjpeg", video},
                                    &error))
        << error;
    EXPECT_EQ(TrackExtractor::open(video.c_str(), HostOptions(), &error), nullptr);
    EXPECT_EQ(error, "no audio track in " + video);
}

Bytes le32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

// A 1.7 KB WAV whose LIST chunk announces 2 GiB: refused at once, and
// libavformat may allocate no more than the extractor's bound.
TEST(HostileHeader, HugeListChunkIsRefused) {
    const Bytes text(1500, 'x');
    const Bytes fmt = joined(
        {{'f', 'm', 't', ' '}, le32(16), {1, 0, 1, 0}, le32(8000), le32(16000), {2, 0, 16, 0}});
    const Bytes list = joined({{'L', 'I', 'S', 'T'},
                               le32(0x80000000u),
                               {'I', 'N', 'F', 'O'},
                               {'I', 'N', 'A', 'M'},
                               le32(0x7FFFFF00u),
                               text});
    const Bytes data = joined({{'d', 'a', 't', 'a'}, le32(100), Bytes(100, 0)});
    const Bytes body = joined({{'W', 'A', 'V', 'E'}, fmt, list, data});
    TempDir dir;
    const std::string path = dir.file("list.wav");
    writeBytes(path,
               joined({{'R', 'I', 'F', 'F'}, le32(static_cast<uint32_t>(body.size())), body}));

    std::string error;
    EXPECT_EQ(TrackExtractor::open(path.c_str(), HostOptions(), &error), nullptr);
    EXPECT_EQ(error.rfind("cannot read " + path + ": ", 0), 0u) << error;
    void* huge = av_malloc((size_t{256} << 20) + 1);
    EXPECT_EQ(huge, nullptr) << "libavformat's allocations are not bounded";
    av_free(huge);
}

// The bound on libavformat's allocations admits long real files: the
// sample index of an MP4 of 3.3 million frames (21 hours at 44.1 kHz) takes
// 80 MB. The frames here are silence at 8 kHz, a few bytes each.
TEST(HostileHeader, LongRecordingStillOpensAndSeeks) {
    KZ_SKIP_WITHOUT_TOOL("ffmpeg");
    TempDir dir;
    const std::string minute = dir.file("minute.m4a");
    const std::string path = dir.file("long.m4a");
    std::string error;
    ASSERT_TRUE(kztest::makeFixture(
        {"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t",
         "60", "-b:a", "8k", "-c:a", "aac", minute},
        &error))
        << error;
    ASSERT_TRUE(kztest::makeFixture({"ffmpeg", "-nostdin", "-v", "error", "-stream_loop", "7000",
                                     "-i", minute, "-c", "copy", path},
                                    &error))
        << error;
    sp<TrackExtractor> track = TrackExtractor::open(path.c_str(), HostOptions(), &error);
    ASSERT_NE(track, nullptr) << error;
    const int64_t targetUs = 400000LL * 1000000;
    MediaSource::ReadOptions seek;
    seek.setSeekTo(targetUs);
    MediaBuffer* buffer = nullptr;
    ASSERT_EQ(track->read(&buffer, &seek), android::OK);
    int64_t timeUs = -1;
    EXPECT_TRUE(buffer->meta_data()->findInt64(android::kKeyTime, &timeUs));
    EXPECT_LE(timeUs, targetUs);
    EXPECT_GT(timeUs, targetUs - 1000000);
    buffer->release();
}

// The MP4 file with its AAC track's AudioSpecificConfig replaced by
// `config`.
Bytes withAacConfig(const Bytes& mp4, const Bytes& config) {
    return kzhost_test::replaceBox(mp4,
                                   {"moov", "trak", "mdia", "minf", "stbl", "stsd", "mp4a", "esds"},
                                   kzhost_test::esdsBox(config));
}

// An AudioSpecificConfig of 4 MiB is refused before any decoder sees it; a
// real one, carried the same way, still opens.
TEST(HostileHeader, HugeAacConfigurationIsRefused) {
    KZ_SKIP_WITHOUT_TOOL("ffmpeg");
    TempDir dir;
    const std::string made = dir.file("made.m4a");
    ASSERT_TRUE(encode({"-c:a", "aac"}, made));
    const Bytes mp4 = fileBytes(made);

    const Bytes real = {0x12, 0x08};  // AAC LC, 44100 Hz, mono
    Bytes huge(4 << 20, 0);
    huge[0] = 0x12;
    huge[1] = 0x08;
    for (const auto& [config, refused] :
         {std::make_pair(real, false), std::make_pair(huge, true)}) {
        SCOPED_TRACE(config.size());
        const Bytes patched = withAacConfig(mp4, config);
        ASSERT_FALSE(patched.empty());
        const std::string path = dir.file("patched.m4a");
        writeBytes(path, patched);
        std::string error;
        sp<TrackExtractor> track = TrackExtractor::open(path.c_str(), HostOptions(), &error);
        if (!refused) {
            EXPECT_NE(track, nullptr) << error;
            continue;
        }
        EXPECT_EQ(track, nullptr);
        EXPECT_EQ(error, path +
                             ": the track's AAC configuration (AudioSpecificConfig) holds 4194304 "
                             "bytes, far beyond any real one (at most 1024 are taken); the file is "
                             "damaged or hostile");
    }
}

}  // namespace
