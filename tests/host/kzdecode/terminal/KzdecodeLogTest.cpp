// Where kzdecode routes the framework log: by default stderr holds
// kzdecode's own lines, the framework's fatal lines and a count of what the
// decoders logged; -v adds info and above, -vv everything; --log FILE gets
// every line as a device log shows it. Nothing thrown escapes kzdecode.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "EndToEnd.h"
#include "KzdecodeFixtures.h"

namespace {

using kztest::CommandResult;
using kztest::TempDir;

const char kSummary[] = "LOGS (LoggingDecoder): 44100 Hz, 2 ch, 200 frames, 0.005 s, ";
const char kInfo[] = "I/LoggingDecoder: an info line\n";
const char kWarning[] = "W/LoggingDecoder: a warning line\n";
const char kError[] = "E/LoggingDecoder: an error line\n";
const char kDebug[] = "D/LoggingDecoder: a debug line\n";
// A line of one kind for every buffer, as a decoder logs for every frame.
const char kFirstBuffer[] = "I/LoggingDecoder: handed out buffer 0\n";
const char kSecondBuffer[] = "I/LoggingDecoder: handed out buffer 1\n";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::vector<std::string> linesOf(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// One line of a device log: "MM-DD hh:mm:ss.mmm   pid   tid P Tag: message".
struct DeviceLine {
    char priority = 0;
    std::string tag;
    std::string message;
};

bool parseDeviceLine(const std::string& line, DeviceLine* parsed) {
    int month, day, hour, minute, second, millis, pid, tid;
    int consumed = 0;
    char tag[64];
    const bool fields =
        sscanf(line.c_str(), "%2d-%2d %2d:%2d:%2d.%3d %d %d %c %63[^:]: %n", &month, &day, &hour,
               &minute, &second, &millis, &pid, &tid, &parsed->priority, tag, &consumed) == 10;
    const bool layout = line.size() > 19 && line[2] == '-' && line[5] == ' ' && line[8] == ':' &&
                        line[11] == ':' && line[14] == '.';
    if (!fields || !layout || consumed == 0 || strchr("VDIWEF", parsed->priority) == nullptr) {
        return false;
    }
    parsed->tag = tag;
    parsed->message = line.substr(static_cast<size_t>(consumed));
    return true;
}

void putBigEndian32(std::string* bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

uint32_t bigEndian32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// An MP4 file as ffmpeg writes it (the moov box after the media data, so
// nothing points past it) whose AudioSpecificConfig grows by `extra` zero
// bytes: the boxes around it and the descriptors' four-byte lengths grow
// with it. False when the file is not laid out so.
bool growAudioSpecificConfig(std::string* mp4, uint32_t extra) {
    const size_t esds = mp4->find("esds");
    if (esds == std::string::npos || mp4->find("moov") < mp4->find("mdat")) return false;
    for (const char* type : {"moov", "trak", "mdia", "minf", "stbl", "stsd", "mp4a", "esds"}) {
        const size_t at = mp4->rfind(type, esds) - 4;
        putBigEndian32(mp4, at, bigEndian32(*mp4, at) + extra);
    }
    // ES_Descriptor, DecoderConfigDescriptor, DecoderSpecificInfo: a tag,
    // then the length in four bytes of seven bits.
    size_t position = esds + 8;
    for (const char tag : {'\x03', '\x04', '\x05'}) {
        position = mp4->find(std::string(1, tag) + "\x80\x80\x80", position);
        if (position == std::string::npos) return false;
        uint32_t length = 0;
        for (int i = 1; i <= 4; ++i) length = (length << 7) | (mp4->at(position + i) & 0x7F);
        length += extra;
        for (int i = 1; i <= 4; ++i) {
            const uint32_t seven = (length >> (7 * (4 - i))) & 0x7F;
            (*mp4)[position + i] = static_cast<char>(i < 4 ? seven | 0x80 : seven);
        }
        if (tag == '\x05') mp4->insert(position + 5 + length - extra, extra, '\0');
        position += 5;
    }
    return true;
}

class KzdecodeLog : public testing::Test {
protected:
    void SetUp() override {
        KZ_SKIP_WITHOUT_TOOL("ffmpeg");
        std::string error;
        mInput = kzdecode_test::makeWithFfmpeg(
            mDir, "in.wav", {"-f", "lavfi", "-i", "sine=d=0.1", "-ac", "2", "-c:a", "pcm_s16le"},
            &error);
        ASSERT_FALSE(mInput.empty()) << error;
    }

    CommandResult run(const std::string& name, std::vector<std::string> extra) {
        std::vector<std::string> args{mInput, "--plugin",
                                      kztest::buildDir() + "/tests/libkz_logging_decoder.so",
                                      "--decoder", name};
        args.insert(args.end(), extra.begin(), extra.end());
        return kztest::runKzdecode(args);
    }

    TempDir mDir;
    std::string mInput;
};

TEST_F(KzdecodeLog, VerbosityPicksTheLinesAndTheSummaryCountsTheRest) {
    struct Case {
        std::vector<std::string> options;
        std::vector<const char*> shown;
        std::vector<const char*> hidden;
        const char* count;  // the line after the summary; "" for none
    };
    const Case cases[] = {
        // A warning or an error that is not a routine line may matter:
        // the count says where to see it.
        {{},
         {},
         {kInfo, kWarning, kError, kDebug, kFirstBuffer, kSecondBuffer},
         "LoggingDecoder logged 6 lines; -vv shows them\n"},
        // -v shows each kind of line once; what it hides cannot matter.
        {{"-v"}, {kInfo, kWarning, kError, kFirstBuffer}, {kDebug, kSecondBuffer}, ""},
        {{"-vv"}, {kDebug, kInfo, kWarning, kError, kFirstBuffer, kSecondBuffer}, {}, ""},
        // Short flags combine as getopt has them; a third -v asks no more.
        {{"-vvv"}, {kDebug, kInfo, kWarning, kError, kFirstBuffer, kSecondBuffer}, {}, ""},
        {{"-v", "-v"}, {kDebug, kInfo, kWarning, kError, kFirstBuffer, kSecondBuffer}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "default" : c.options[0]);
        const CommandResult r = run("LOGS", c.options);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        for (const char* line : c.shown) EXPECT_TRUE(contains(r.err, line)) << r.err;
        for (const char* line : c.hidden) EXPECT_FALSE(contains(r.err, line)) << r.err;
        const size_t summary = r.err.find(kSummary);
        ASSERT_NE(summary, std::string::npos) << r.err;
        const std::string after = r.err.substr(r.err.find('\n', summary) + 1);
        if (*c.count == '\0') {
            EXPECT_FALSE(contains(after, " logged ")) << after;  // libavformat may follow
        } else {
            EXPECT_EQ(after, c.count);
        }
    }
    // -q keeps stderr empty.
    const CommandResult quiet = run("LOGS", {"-q"});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.err, "");
}

TEST_F(KzdecodeLog, TheLogFileHoldsEveryLineAsADeviceLogShowsIt) {
    const std::string log = mDir.file("device.log");
    const CommandResult r = run("LOGS", {"-q", "--log", log});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> decoderLines;
    for (const std::string& line : linesOf(log)) {
        DeviceLine parsed;
        ASSERT_TRUE(parseDeviceLine(line, &parsed)) << line;
        if (parsed.tag == "LoggingDecoder") {
            decoderLines.push_back(std::string(1, parsed.priority) + " " + parsed.message);
        }
    }
    EXPECT_EQ(decoderLines,
              (std::vector<std::string>{"D a debug line", "I an info line", "W a warning line",
                                        "E an error line", "I handed out buffer 0",
                                        "I handed out buffer 1"}));
}

TEST_F(KzdecodeLog, AFailedCheckIsShownAndLogged) {
    const std::string log = mDir.file("device.log");
    const CommandResult r = run("CHECKS", {"-q", "--log", log});
    EXPECT_EQ(r.exitCode, 134);
    EXPECT_TRUE(contains(r.err, "F/LoggingDecoder: LoggingDecoder:7 CHECK(mStarted) failed.\n"))
        << r.err;
    const std::vector<std::string> lines = linesOf(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(
        contains(lines.back(), " F LoggingDecoder: LoggingDecoder:7 CHECK(mStarted) failed."))
        << lines.back();
}

TEST_F(KzdecodeLog, AnExceptionEndsInOneLine) {
    const std::string output = mDir.file("out.wav");
    const CommandResult r = run("THROWS", {"-q", "-o", output});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "kzdecode: internal error: cannot create std::vector larger than max_size()\n");
    EXPECT_FALSE(std::ifstream(output).good()) << "the unfinished output is removed";
}

// The AAC decoder logs each byte of its configuration as "<label>[n] = 0x..",
// the label being the first four letters of "specific" (decoder-specific
// info).
const std::string kConfigByteLine = std::string("specific", 4) + "[";

TEST_F(KzdecodeLog, AnAacDecodeShowsNoConfigurationBytes) {
    std::string error;
    const std::string aac = kzdecode_test::makeWithFfmpeg(
        mDir, "in.m4a", {"-f", "lavfi", "-i", "sine=d=0.5", "-ac", "2", "-c:a", "aac"}, &error);
    ASSERT_FALSE(aac.empty()) << error;
    const CommandResult r = kztest::runKzdecode({aac});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(contains(r.err, kConfigByteLine)) << r.err;
    // The dump is routine: a good decode says no more than its summary.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST_F(KzdecodeLog, AHugeCodecConfigurationFloodsNoTerminal) {
    // A decoder logs every byte of an AAC configuration at error priority.
    std::string error;
    const std::string aac = kzdecode_test::makeWithFfmpeg(
        mDir, "in.m4a", {"-f", "lavfi", "-i", "sine=d=0.5", "-ac", "2", "-c:a", "aac"}, &error);
    ASSERT_FALSE(aac.empty()) << error;
    std::ifstream in(aac, std::ios::binary);
    std::string mp4((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(growAudioSpecificConfig(&mp4, 256 * 1024));
    const std::string hostile = mDir.file("huge-config.m4a");
    std::ofstream(hostile, std::ios::binary) << mp4;
    for (const char* quiet : {"-q", "-v0"}) {
        SCOPED_TRACE(quiet);
        std::vector<std::string> args{hostile};
        if (std::string(quiet) == "-q") args.push_back(quiet);
        const CommandResult r = kztest::runKzdecode(args);
        EXPECT_FALSE(contains(r.err, kConfigByteLine)) << r.err.substr(0, 300);
        EXPECT_LT(r.err.size(), 1024u) << r.err.substr(0, 300);
    }
}

}  // namespace
