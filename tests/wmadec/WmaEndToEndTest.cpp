// Whole WMA files through kzdecode against an independent decode: streams
// encoded here over the range of versions, rates, channel counts and bit
// rates, and real-world files of the corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "EndToEnd.h"

namespace {

using kztest::TempDir;

// Runs kzdecode as a separate process and judges it from outside: by its exit code, the WAV file
// it writes, its error text and its trace lines. The two parameterised suites differ only in where
// the input comes from, a fresh encode or the corpus, and both hand it to expectLikeFfmpeg. The
// broken-file and seek tests build their own command lines. Each test writes into a TempDir of its
// own, and checks for the tools or corpus it needs before doing any work.
struct Encoding {
    const char* codec;
    int rate;
    int channels;
    int bitRate;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Encoding; without it a failing parameter is shown as raw bytes.
void PrintTo(const Encoding& e, std::ostream* os) {
    *os << e.codec << " " << e.rate << " Hz " << e.channels << " ch " << e.bitRate;
}

// kzdecode's output against ffmpeg's: within 1 LSB and the same length.
void expectLikeFfmpeg(const std::string& input, const TempDir& dir) {
    const std::string output = dir.file("out.wav");
    const kztest::CommandResult run = kztest::runKzdecode({input, "-o", output, "-q"});
    // A failed ASSERT leaves only this helper, not the test that called it, so callers keep the
    // call as their last statement.
    ASSERT_EQ(0, run.exitCode) << run.err;
    kztest::WavData wav;
    std::string error;
    ASSERT_TRUE(kztest::readWav16(output, &wav, &error)) << error;
    std::vector<int16_t> reference;
    ASSERT_TRUE(kztest::ffmpegDecode(input, {}, &reference, &error)) << error;
    const kztest::SampleComparison c = kztest::compareSamples(reference, wav.samples);
    EXPECT_EQ(c.expectedCount, c.actualCount) << kztest::describe(c);
    EXPECT_LE(c.maxAbsDiff, 1) << kztest::describe(c);
    // Two empty decodes would also agree in length, so at least one sample must really have been
    // compared.
    EXPECT_GT(c.compared, 0u);
}

class WmaEncodedFiles : public testing::TestWithParam<Encoding> {};

TEST_P(WmaEncodedFiles, DecodeLikeFfmpeg) {
    KZ_SKIP_WITHOUT_TOOL("ffmpeg");
    const Encoding& e = GetParam();
    TempDir dir;
    const std::string input = dir.file("in.wma");
    // Left is a 440 Hz tone plus a sweep, right a 550 Hz tone plus noise within 0.1 of zero. The
    // sweep's phase is 100t + 700t², so its frequency is 100 + 1400t and reaches 3600 Hz at 2.5 s,
    // still under the 4000 Hz limit of the lowest rate, 8000 Hz. The peaks, 0.6 and 0.4, stay
    // clear of clipping.
    char signal[200];
    snprintf(signal, sizeof(signal),
             "aevalsrc=exprs='0.4*sin(2*PI*440*t)+0.2*sin(2*PI*(100+700*t)*t)|"
             "0.3*sin(2*PI*550*t)+0.2*random(0)-0.1':s=%d:d=2.5",
             e.rate);
    std::string error;
    // The generated signal has two channels for every encoding; -ac 1 mixes them down for the mono
    // ones.
    ASSERT_TRUE(kztest::makeFixture(
        {"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", signal, "-ac",
         std::to_string(e.channels), "-c:a", e.codec, "-b:a", std::to_string(e.bitRate), input},
        &error))
        << error;
    expectLikeFfmpeg(input, dir);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, WmaEncodedFiles,
    testing::Values(Encoding{"wmav1", 8000, 1, 32000}, Encoding{"wmav1", 11025, 2, 32000},
                    Encoding{"wmav1", 22050, 1, 64000}, Encoding{"wmav1", 32000, 2, 64000},
                    Encoding{"wmav1", 44100, 2, 128000}, Encoding{"wmav1", 48000, 1, 192000},
                    Encoding{"wmav2", 8000, 2, 32000}, Encoding{"wmav2", 16000, 1, 32000},
                    Encoding{"wmav2", 22050, 2, 64000}, Encoding{"wmav2", 32000, 1, 128000},
                    Encoding{"wmav2", 44100, 1, 64000}, Encoding{"wmav2", 44100, 2, 192000},
                    Encoding{"wmav2", 48000, 2, 32000}, Encoding{"wmav2", 48000, 2, 128000}),
    [](const testing::TestParamInfo<Encoding>& info) {
        // Names must be unique within the suite: the first is wmav1_8000Hz_1ch_32k. The bit rate
        // is cut to whole thousands, so encodings that differ by less than that could collide.
        const Encoding& e = info.param;
        return std::string(e.codec) + "_" + std::to_string(e.rate) + "Hz_" +
               std::to_string(e.channels) + "ch_" + std::to_string(e.bitRate / 1000) + "k";
    });

class WmaCorpusFiles : public testing::TestWithParam<const char*> {};

TEST_P(WmaCorpusFiles, DecodeLikeFfmpegToTheEnd) {
    KZ_SKIP_WITHOUT_CORPUS("wma-v2");
    // The input is ready-made here, but the reference decode still needs ffmpeg.
    KZ_SKIP_WITHOUT_TOOL("ffmpeg");
    TempDir dir;
    expectLikeFfmpeg(kztest::corpusPath(std::string("wma-v2/") + GetParam()), dir);
}

// Full length, the truncated file and the one with a video stream among them.
INSTANTIATE_TEST_SUITE_P(Corpus, WmaCorpusFiles,
                         testing::Values("elephant.asf", "grouping.wma", "jaudiotagger_test7.wma",
                                         "mm_asf.wma", "silence-1.wma", "tinytag_silence.wma"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             // googletest takes only letters, digits and underscores in a test
                             // name: silence-1.wma becomes silence_1_wma.
                             for (char& ch : name) {
                                 // isalnum is undefined for negative values, which a plain char
                                 // can hold, hence the cast.
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

TEST(WmaCorpusBroken, LoopingAsfEndsCleanly) {
    KZ_SKIP_WITHOUT_CORPUS("broken");
    TempDir dir;
    std::vector<std::string> argv = kztest::targetCommand(kztest::buildDir() + "/kzdecode");
    // Goes in front of the whole target command, so that an endless loop ends after 60 s with
    // timeout's own status, 124, instead of hanging the test run.
    argv.insert(argv.begin(), {"timeout", "60"});
    argv.insert(argv.end(), {kztest::corpusPath("broken/CWE-835.wma"), "-o", dir.file("out.wav")});
    const kztest::CommandResult run = kztest::runCommand(argv);
    // Refused with one line, neither killed by a signal nor by the timeout.
    EXPECT_EQ(1, run.exitCode) << run.err;
    // Position 0 means the error text starts with the prefix; a missing prefix gives npos and
    // fails too.
    EXPECT_EQ(0u, run.err.find("kzdecode: ")) << run.err;
}

// The 'status time_us bytes' lines of a --trace run, without the decoder's
// own trace lines.
std::vector<std::vector<long long>> traceLines(const std::string& out) {
    std::vector<std::vector<long long>> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        long long status, timeUs, bytes;
        char rest;
        // The trailing %c detects extra text: "0 64000 8192" converts three items and is kept, "0
        // 64000 8192 x" converts four and is dropped, as is a line that does not start with three
        // numbers.
        if (sscanf(line.c_str(), "%lld %lld %lld%c", &status, &timeUs, &bytes, &rest) == 3) {
            lines.push_back({status, timeUs, bytes});
        }
    }
    return lines;
}

TEST(WmaSeek, FirstOutputCarriesTheTimeOfThePayloadSoughtTo) {
    KZ_SKIP_WITHOUT_TOOL("ffmpeg");
    KZ_SKIP_WITHOUT_TOOL("ffprobe");
    TempDir dir;
    const std::string input = dir.file("in.wma");
    std::string error;
    ASSERT_TRUE(kztest::makeFixture({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                     "sine=frequency=500:sample_rate=32000:duration=4", "-c:a",
                                     "wmav2", "-b:a", "64000", input},
                                    &error))
        << error;
    // ffprobe supplies the packet times independently of kzdecode; p=0 leaves out the section
    // name, so that each line starts with the number itself.
    const kztest::CommandResult probe =
        kztest::runCommand({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                            "packet=pts_time", "-of", "csv=p=0", input});
    ASSERT_EQ(0, probe.exitCode) << probe.err;
    std::vector<long long> packetTimesUs;
    std::istringstream times(probe.out);
    // Rounds rather than truncates, since a decimal such as 2.368 has no exact double and could
    // come out one microsecond short, failing the exact match below.
    for (double t; times >> t;) packetTimesUs.push_back(std::llround(t * 1e6));

    const kztest::CommandResult run =
        kztest::runKzdecode({input, "--seek", "2.5", "--trace", "-q", "-o", dir.file("out.wav")});
    ASSERT_EQ(0, run.exitCode) << run.err;
    const auto lines = traceLines(run.out);
    ASSERT_GE(lines.size(), 3u);
    // The decoder information's empty answer and the start-up frames' empty
    // buffers, read to learn where the audio starts, then output from the
    // payload the source landed on: one at or before 2.5 s.
    EXPECT_EQ((std::vector<long long>{0, 0, 0}), lines[0]);
    // Skips the leading lines stamped 0; the first positive time is taken as the landing point.
    const auto landed = std::find_if(
        lines.begin(), lines.end(), [](const std::vector<long long>& line) { return line[1] > 0; });
    ASSERT_NE(lines.end(), landed);
    const long long first = (*landed)[1];
    EXPECT_LE(first, 2500000);
    // The lower bound catches a seek that was ignored, where output would go on from near the
    // start of the file.
    EXPECT_GT(first, 2000000);
    // Matched to the microsecond, so a time that falls between two packets fails even inside the
    // window.
    EXPECT_NE(packetTimesUs.end(), std::find(packetTimesUs.begin(), packetTimesUs.end(), first))
        << first;
}

}  // namespace
