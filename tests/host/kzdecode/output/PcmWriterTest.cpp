// The output writer on its own: the header each kind of output gets, the
// channel order and speaker mask of more than two channels, a stream's
// sizes, a failing output, and a file past 4 GiB or cut there, which no
// decode in a test could reach in reasonable time.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "EndToEnd.h"
#include "FileBytes.h"
#include "PcmWriter.h"

namespace {

using kzdecode::OutputKind;
using kzdecode::PcmWriter;
using kzdecode::PcmWriterSettings;
using kzhost_test::fileContent;
using kzhost_test::le32At;
using kztest::TempDir;

constexpr int kRate = 48000;

// Frames whose every sample says its frame and channel: frame f, channel c
// holds f * 8 + c.
std::vector<int16_t> countingFrames(int channels, int frames) {
    std::vector<int16_t> samples;
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) samples.push_back(static_cast<int16_t>(f * 8 + c));
    }
    return samples;
}

struct HeaderCase {
    const char* name;
    PcmWriterSettings settings;
    int channels;
    bool stream;  // written to a pipe rather than a file
    // What comes out: "RIFF" plain, "WAVEX" extensible (mask), "raw".
    const char* form;
    int headerBytes;
    uint32_t mask;
    // The decoded channel each written one holds.
    std::vector<int> order;
};

PcmWriterSettings settings(OutputKind kind, int64_t durationUs, bool aacOrder = false,
                           int configuration = 0) {
    PcmWriterSettings s;
    s.kind = kind;
    s.durationUs = durationUs;
    s.origin.aacLibraryOrder = aacOrder;
    s.origin.channelConfiguration = configuration;
    return s;
}

// A WAV track's channels, on the speakers the file names.
PcmWriterSettings fromTrack(uint32_t mask, int channels, int64_t durationUs) {
    PcmWriterSettings s = settings(OutputKind::kWav, durationUs);
    s.origin.trackMask = mask;
    s.origin.trackChannels = channels;
    return s;
}

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

// Reads everything from `fd` until its writers close it.
std::string drain(int fd) {
    std::string bytes;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof(buffer))) > 0) bytes.append(buffer, got);
    return bytes;
}

class PcmWriterHeader : public testing::TestWithParam<HeaderCase> {};

// Each case written with audio and without: an empty decode gets the same
// header, and its sizes say what the file holds too.
void writeAndCheck(const HeaderCase& c, int frames) {
    TempDir dir;
    const std::string path = dir.file("out");
    const std::vector<int16_t> decoded = countingFrames(c.channels, frames);
    std::string bytes;
    std::string error;
    PcmWriter writer;
    if (c.stream) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::thread reader([&] { bytes = drain(fds[0]); });
        writer.open(fds[1], "the pipe", c.settings);
        writer.setFormat(kRate, c.channels);
        EXPECT_TRUE(writer.append(decoded.data(), decoded.size() * 2, &error)) << error;
        EXPECT_TRUE(writer.finish(&error)) << error;
        reader.join();
        close(fds[0]);
    } else {
        writer.open(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), path, c.settings);
        writer.setFormat(kRate, c.channels);
        EXPECT_TRUE(writer.append(decoded.data(), decoded.size() * 2, &error)) << error;
        EXPECT_TRUE(writer.finish(&error)) << error;
        bytes = fileContent(path);
    }
    const size_t dataBytes = decoded.size() * 2;
    ASSERT_EQ(bytes.size(), c.headerBytes + dataBytes);
    std::vector<int16_t> written(decoded.size());
    if (dataBytes > 0) memcpy(written.data(), bytes.data() + c.headerBytes, dataBytes);
    for (int f = 0; f < frames; ++f) {
        for (int ch = 0; ch < c.channels; ++ch) {
            ASSERT_EQ(written[f * c.channels + ch], f * 8 + c.order[ch])
                << "frame " << f << ", channel " << ch;
        }
    }
    if (std::string(c.form) == "raw") return;

    EXPECT_EQ(bytes.compare(0, 4, "RIFF"), 0);
    // A stream's sizes say "to the end"; a file's are what it holds.
    EXPECT_EQ(le32At(bytes, 4), c.stream ? 0xFFFFFFFFu : bytes.size() - 8);
    EXPECT_EQ(le32At(bytes, c.headerBytes - 4), c.stream ? 0xFFFFFFFFu : dataBytes);
    if (c.stream) {
        // A reader that knows no streams still finds the samples.
        const std::string copy = dir.file("copy.wav");
        std::ofstream(copy, std::ios::binary) << bytes;
        std::vector<int16_t> reference;
        ASSERT_TRUE(kztest::ffmpegDecode(copy, {}, &reference, &error)) << error;
        EXPECT_EQ(reference, written);
        return;
    }
    kztest::WavData wav;
    ASSERT_TRUE(kztest::readWav16(path, &wav, &error)) << error;
    EXPECT_EQ(wav.channels, c.channels);
    EXPECT_EQ(wav.sampleRate, kRate);
    const bool extensible = std::string(c.form) == "WAVEX";
    EXPECT_EQ(wav.formatTag, extensible ? 0xFFFE : 1);
    EXPECT_EQ(wav.channelMask, c.mask);
    EXPECT_EQ(wav.samples, written);
}

TEST_P(PcmWriterHeader, NamesTheFormatTheSpeakersAndTheOrder) {
    for (int frames : {1000, 0}) {
        SCOPED_TRACE(std::to_string(frames) + " frames");
        writeAndCheck(GetParam(), frames);
    }
}

const int64_t kMinute = 60 * 1000000ll;

const HeaderCase kHeaderCases[] = {
    {"StereoOfAKnownShortLengthIsPlain",
     settings(OutputKind::kWav, kMinute),
     2,
     false,
     "RIFF",
     44,
     0,
     {0, 1}},
    {"MonoOfAKnownShortLengthIsPlain",
     settings(OutputKind::kWav, kMinute),
     1,
     false,
     "RIFF",
     44,
     0,
     {0}},
    // A file begun as RF64 that stays below 4 GiB: extensible, with a
    // JUNK chunk where the 64-bit sizes would have gone.
    {"AnUnknownLengthMayBecomeRf64",
     settings(OutputKind::kWav, -1),
     2,
     false,
     "WAVEX",
     112,
     0x3,
     {0, 1}},
    {"SixPcmChannelsNameTheFirstSixSpeakers",
     settings(OutputKind::kWav, kMinute),
     6,
     false,
     "WAVEX",
     80,
     0x3F,
     {0, 1, 2, 3, 4, 5}},
    {"FourPcmChannels",
     settings(OutputKind::kWav, kMinute),
     4,
     false,
     "WAVEX",
     80,
     0xF,
     {0, 1, 2, 3}},
    // C L R Ls Rs LFE becomes L R C LFE Ls Rs.
    {"AacConfiguration6IsReordered",
     settings(OutputKind::kWav, kMinute, true, 6),
     6,
     false,
     "WAVEX",
     80,
     0x3F,
     {1, 2, 0, 5, 3, 4}},
    {"AacConfiguration3IsReordered",
     settings(OutputKind::kWav, kMinute, true, 3),
     3,
     false,
     "WAVEX",
     80,
     0x7,
     {1, 2, 0}},
    {"AacConfiguration4IsReordered",
     settings(OutputKind::kWav, kMinute, true, 4),
     4,
     false,
     "WAVEX",
     80,
     0x107,
     {1, 2, 0, 3}},
    {"AacConfiguration5IsReordered",
     settings(OutputKind::kWav, kMinute, true, 5),
     5,
     false,
     "WAVEX",
     80,
     0x37,
     {1, 2, 0, 3, 4}},
    // A program configuration's speakers are unknown: none are named, not
    // the ones libsndfile would name for six channels.
    {"AacProgramConfigurationNamesNoSpeakers",
     settings(OutputKind::kWav, kMinute, true, 0),
     6,
     false,
     "WAVEX",
     80,
     0,
     {0, 1, 2, 3, 4, 5}},
    // A track's own speakers, in the file's order, in every form of output.
    {"QuadKeepsTheTracksSpeakers",
     fromTrack(0x33, 4, kMinute),
     4,
     false,
     "WAVEX",
     80,
     0x33,
     {0, 1, 2, 3}},
    {"AStreamKeepsTheTracksSpeakers",
     fromTrack(0x33, 4, -1),
     4,
     true,
     "WAVEX",
     80,
     0x33,
     {0, 1, 2, 3}},
    {"StereoOnSideSpeakersIsExtensible",
     fromTrack(0x600, 2, kMinute),
     2,
     false,
     "WAVEX",
     80,
     0x600,
     {0, 1}},
    {"AnUnknownLengthKeepsTheTracksSpeakers",
     fromTrack(0x600, 2, -1),
     2,
     false,
     "WAVEX",
     112,
     0x600,
     {0, 1}},
    {"StereoOnTheUsualSpeakersIsPlain",
     fromTrack(0x3, 2, kMinute),
     2,
     false,
     "RIFF",
     44,
     0,
     {0, 1}},
    // The decoder hands out other channels than the track's.
    {"AMaskForOtherChannelsIsNotTaken",
     fromTrack(0x33, 4, kMinute),
     2,
     false,
     "RIFF",
     44,
     0,
     {0, 1}},
    {"AStreamOfStereo", settings(OutputKind::kWav, kMinute), 2, true, "RIFF", 44, 0, {0, 1}},
    {"AStreamOfSixAacChannels",
     settings(OutputKind::kWav, -1, true, 6),
     6,
     true,
     "WAVEX",
     80,
     0x3F,
     {1, 2, 0, 5, 3, 4}},
    {"RawToAFile", settings(OutputKind::kRaw, -1), 2, false, "raw", 0, 0, {0, 1}},
    {"RawToAStreamIsReorderedToo",
     settings(OutputKind::kRaw, -1, true, 6),
     6,
     true,
     "raw",
     0,
     0,
     {1, 2, 0, 5, 3, 4}},
};

INSTANTIATE_TEST_SUITE_P(Writer, PcmWriterHeader, testing::ValuesIn(kHeaderCases),
                         [](const testing::TestParamInfo<HeaderCase>& info) {
                             return std::string(info.param.name);
                         });

// A full device fails the write, and its reason reaches the caller with the
// output's name, at the latest when the output is completed: a WAV stream's
// header is written ahead, as the audio begins; raw samples have none, so
// their first failing write is one made apart from the decode.
TEST(PcmWriter, AFailedWriteIsReportedWithTheOutputsName) {
    for (const OutputKind kind : {OutputKind::kWav, OutputKind::kRaw}) {
        const std::string name = kind == OutputKind::kWav ? "full.wav" : "full.raw";
        SCOPED_TRACE(name);
        const int fd = open("/dev/full", O_WRONLY);
        if (fd < 0) GTEST_SKIP() << "no /dev/full";
        PcmWriter writer;
        writer.open(fd, name, settings(kind, kMinute));
        writer.setFormat(kRate, 2);
        const std::vector<int16_t> second(kRate * 2);
        std::string error;
        // More than the blocks that writes wait in.
        bool appended = true;
        for (int i = 0; i < 30 && appended; ++i) {
            appended = writer.append(second.data(), second.size() * 2, &error);
        }
        if (appended) {
            EXPECT_FALSE(writer.finish(&error));
        }
        EXPECT_EQ(error, "cannot write " + name + ": No space left on device");
    }
}

TEST(PcmWriter, AFormatNoFileCanHoldIsRefused) {
    TempDir dir;
    const std::string path = dir.file("out.wav");
    PcmWriter writer;
    writer.open(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), path,
                settings(OutputKind::kWav, kMinute));
    writer.setFormat(kRate, 0);
    const int16_t frame[2] = {};
    std::string error;
    EXPECT_FALSE(writer.append(frame, sizeof(frame), &error));
    EXPECT_EQ(error, "cannot write " + path + ": the decoder announced 48000 Hz, 0 channels");
}

// A file begun plain (its track announced a minute) is cut before it
// passes what a WAV file holds: the audio that would pass 4 GiB is refused
// with the reason and none of it is written, and the file completes as it
// stands, a WAV file of the audio before the cut with its sizes right, as
// kzdecode keeps it. One buffer past the limit shows it without writing
// 4 GiB: its pages, mapped but never backed, are not to be touched.
TEST(PcmWriter, AFileBegunPlainIsCutWholeBeforeItPasses4GiB) {
    if (sizeof(size_t) < 8) GTEST_SKIP() << "one buffer cannot pass 4 GiB here";
    TempDir dir;
    const std::string path = dir.file("out.wav");
    PcmWriter writer;
    writer.open(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), path,
                settings(OutputKind::kWav, kMinute));
    writer.setFormat(kRate, 2);
    const std::vector<int16_t> before = countingFrames(2, 1000);
    std::string error;
    ASSERT_TRUE(writer.append(before.data(), before.size() * 2, &error)) << error;
    const size_t pastTheLimit = static_cast<size_t>(4ull << 30);
    void* beyond =
        mmap(nullptr, pastTheLimit, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(beyond, MAP_FAILED) << strerror(errno);
    EXPECT_FALSE(writer.append(beyond, pastTheLimit, &error));
    munmap(beyond, pastTheLimit);
    EXPECT_EQ(error,
              "more audio than one WAV file can hold (4 GiB): the container announced 60.000 s, "
              "too little to begin it as RF64");
    ASSERT_TRUE(writer.finish(&error)) << error;

    const std::string bytes = fileContent(path);
    ASSERT_EQ(bytes.size(), 44 + before.size() * 2);
    EXPECT_EQ(le32At(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(le32At(bytes, 40), before.size() * 2);
    kztest::WavData wav;
    ASSERT_TRUE(kztest::readWav16(path, &wav, &error)) << error;
    EXPECT_EQ(wav.samples, before);
}

// Past 4 GiB a file begun as RF64 stays RF64, with its sizes in the ds64
// chunk, and the common readers take it. It takes 4 GiB of disk for a few
// seconds: with less free space in the temporary folder the test skips.
TEST(PcmWriter, AFilePast4GiBIsRf64) {
    TempDir dir;
    constexpr uint64_t kStep = 1 << 20;
    constexpr uint64_t kDataBytes = (4ull << 30) + kStep;
    struct statvfs space;
    ASSERT_EQ(statvfs(dir.path().c_str(), &space), 0);
    const uint64_t freeBytes = static_cast<uint64_t>(space.f_bavail) * space.f_frsize;
    if (freeBytes < kDataBytes + (512ull << 20)) {
        GTEST_SKIP() << "needs 4.6 GiB free in " << dir.path() << ", which has "
                     << (freeBytes >> 20) << " MiB";
    }
    const std::string path = dir.file("long.wav");
    PcmWriter writer;
    writer.open(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), path,
                settings(OutputKind::kWav, -1));
    writer.setFormat(kRate, 2);
    const std::vector<int16_t> step = countingFrames(2, kStep / 4);
    std::string error;
    for (uint64_t done = 0; done < kDataBytes; done += kStep) {
        ASSERT_TRUE(writer.append(step.data(), kStep, &error)) << error;
    }
    ASSERT_TRUE(writer.finish(&error)) << error;

    std::ifstream file(path, std::ios::binary);
    std::string header(128, '\0');
    file.read(&header[0], header.size());
    ASSERT_EQ(header.compare(0, 4, "RF64"), 0);
    ASSERT_EQ(header.compare(12, 4, "ds64"), 0);
    const uint64_t ds64Data =
        le32At(header, 28) | (static_cast<uint64_t>(le32At(header, 32)) << 32);
    EXPECT_EQ(ds64Data, kDataBytes);
    // Both 32-bit sizes defer to the ds64 chunk, whose RIFF size is the
    // file's less the 8 bytes before it.
    const uint64_t ds64Riff =
        le32At(header, 20) | (static_cast<uint64_t>(le32At(header, 24)) << 32);
    file.seekg(0, std::ios::end);
    EXPECT_EQ(ds64Riff, static_cast<uint64_t>(file.tellg()) - 8);
    EXPECT_EQ(le32At(header, 4), 0xFFFFFFFFu);
    const size_t data = header.find("data");
    ASSERT_LT(data + 8, header.size());
    EXPECT_EQ(le32At(header, data + 4), 0xFFFFFFFFu);
    // The last step's samples end the file.
    std::vector<int16_t> last(step.size());
    file.seekg(-static_cast<std::streamoff>(kStep), std::ios::end);
    file.read(reinterpret_cast<char*>(last.data()), kStep);
    EXPECT_EQ(last, step);

    const std::string frames = std::to_string(kDataBytes / 4);
    if (kztest::haveTool("sox")) {
        const kztest::CommandResult sox = kztest::runCommand({"sox", "--i", "-s", path});
        EXPECT_EQ(sox.out, frames + "\n") << sox.err;
    }
    if (kztest::haveTool("ffprobe")) {
        const kztest::CommandResult probe =
            kztest::runCommand({"ffprobe", "-v", "error", "-show_entries", "stream=duration_ts",
                                "-of", "default=nw=1:nk=1", path});
        EXPECT_EQ(probe.out, frames + "\n") << probe.err;
    }
}

}  // namespace
