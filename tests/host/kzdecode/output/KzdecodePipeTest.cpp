// kzdecode in a pipeline: the audio on standard output as a streaming WAV
// or raw samples (never on a terminal), its own lines kept out of the
// audio, the end of a reader that goes away, standard input as the input, and an MP4 whose index
// comes too late for a pipe.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "EndToEnd.h"
#include "FileBytes.h"
#include "KzdecodeFixtures.h"

namespace {

using kzhost_test::fileContent;
using kzhost_test::le32At;
using kztest::CommandResult;
using kztest::TempDir;

// bash -c SCRIPT with kzdecode's command as "$@" after the named values
// $1..$n: kzdecode runs in a real pipeline.
CommandResult inPipeline(const std::string& script, const std::vector<std::string>& values,
                         const std::vector<std::string>& args) {
    std::vector<std::string> argv{"bash", "-c", script, "bash"};
    argv.insert(argv.end(), values.begin(), values.end());
    const std::vector<std::string> command =
        kztest::targetCommand(kztest::buildDir() + "/kzdecode");
    argv.insert(argv.end(), command.begin(), command.end());
    argv.insert(argv.end(), args.begin(), args.end());
    return kztest::runCommand(argv);
}

// The samples of a WAV file's data chunk, wherever it starts.
std::string dataOf(const std::string& wav) {
    const size_t at = wav.find("data");
    return at == std::string::npos ? "" : wav.substr(at + 8);
}

class KzdecodePipe : public testing::Test {
protected:
    void SetUp() override {
        KZ_SKIP_WITHOUT_TOOL("ffmpeg");
        std::string error;
        mWav = kzdecode_test::makeWithFfmpeg(
            mDir, "in.wav", {"-f", "lavfi", "-i", "sine=d=2", "-ac", "2", "-c:a", "pcm_s16le"},
            &error);
        ASSERT_FALSE(mWav.empty()) << error;
    }

    TempDir mDir;
    std::string mWav;
};

TEST_F(KzdecodePipe, StandardOutputCarriesAStreamingWavAndTheTraceGoesToStderr) {
    const std::string file = mDir.file("file.wav");
    ASSERT_EQ(kztest::runKzdecode({mWav, "-o", file, "-q"}).exitCode, 0);
    const CommandResult run = kztest::runKzdecode({mWav, "-o", "-", "--trace", "-q"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_GT(run.out.size(), 44u);
    EXPECT_EQ(run.out.compare(0, 4, "RIFF"), 0);
    EXPECT_EQ(le32At(run.out, 4), 0xFFFFFFFFu) << "the RIFF size says: to the end";
    EXPECT_EQ(run.out.compare(36, 4, "data"), 0);
    EXPECT_EQ(le32At(run.out, 40), 0xFFFFFFFFu) << "the data size says: to the end";
    EXPECT_EQ(run.out.substr(0, 4) + run.out.substr(8, 32),
              fileContent(file).substr(0, 4) + fileContent(file).substr(8, 32))
        << "the format is the file's";
    EXPECT_EQ(dataOf(run.out), dataOf(fileContent(file)));
    const std::vector<kztest::TraceLine> trace = kztest::parseTrace(run.err);
    ASSERT_FALSE(trace.empty()) << run.err;
    EXPECT_EQ(trace.front().timeUs, 0);
}

// Audio would only garble a terminal: refused before anything is decoded.
TEST_F(KzdecodePipe, AudioIsNotWrittenToATerminal) {
    KZ_SKIP_WITHOUT_TOOL("python3");
    // A path to standard output is standard output.
    for (const char* out : {"-", "/dev/stdout"}) {
        SCOPED_TRACE(out);
        std::vector<std::string> argv{"python3",
                                      std::string(KZ_SOURCE_DIR) + "/tests/host/fixtures/run_in_pty.py",
                                      "80", "--stdout", "--"};
        const std::vector<std::string> command =
            kztest::targetCommand(kztest::buildDir() + "/kzdecode");
        argv.insert(argv.end(), command.begin(), command.end());
        argv.insert(argv.end(), {mWav, "-o", out});
        const CommandResult run = kztest::runCommand(argv);
        EXPECT_EQ(run.exitCode, 2);
        // What the terminal shows: the one line, and no audio (of which a
        // failure shows only the start).
        const std::string refusal =
            "kzdecode: standard output is a terminal; redirect it, or name a file with -o\r\n";
        EXPECT_TRUE(run.out == refusal) << testing::PrintToString(run.out.substr(0, 200));
    }
}

// Raw is what ffmpeg -f s16le writes, to a file or to standard output.
TEST_F(KzdecodePipe, RawIsInterleavedLittleEndianSamples) {
    std::vector<int16_t> reference;
    std::string error;
    ASSERT_TRUE(kztest::ffmpegDecode(mWav, {}, &reference, &error)) << error;
    const std::string expected(reinterpret_cast<const char*>(reference.data()),
                               reference.size() * 2);
    const CommandResult piped = kztest::runKzdecode({mWav, "-o", "-", "-f", "raw", "-q"});
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.out, expected);
    const std::string file = mDir.file("out.raw");
    const CommandResult written = kztest::runKzdecode({mWav, "-f", "raw", "-o", file, "-q"});
    ASSERT_EQ(written.exitCode, 0) << written.err;
    EXPECT_EQ(fileContent(file), expected);

    const CommandResult wrong = kztest::runKzdecode({mWav, "-f", "flac", "-o", file});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_EQ(wrong.err, "kzdecode: -f wants wav or raw, not 'flac'\n");
}

// The WMA layers trace every decoding step on the process's standard
// output; shown (-vv), it must not break into the audio there.
TEST_F(KzdecodePipe, TheCodecLayersTraceStaysOutOfTheAudio) {
    std::string error;
    const std::string wma = kzdecode_test::makeWithFfmpeg(
        mDir, "in.wma", {"-f", "lavfi", "-i", "sine=d=2", "-c:a", "wmav2"}, &error);
    ASSERT_FALSE(wma.empty()) << error;
    const std::string file = mDir.file("file.wav");
    ASSERT_EQ(kztest::runKzdecode({wma, "-o", file, "-q"}).exitCode, 0);
    const CommandResult run = kztest::runKzdecode({wma, "-o", "-", "-vv", "-q"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(dataOf(run.out), dataOf(fileContent(file)));
    EXPECT_NE(run.err.find("audecState"), std::string::npos) << "the trace went to stderr";
}

struct ReaderGoneCase {
    const char* name;
    int seconds;  // of 44100 Hz stereo: more than a pipe holds
    int bytes;    // the reader takes
    bool sigpipeBlocked;
    bool verbose;  // -v: the reason is given
};

void PrintTo(const ReaderGoneCase& c, std::ostream* os) { *os << c.name; }

class KzdecodeReaderGone : public testing::TestWithParam<ReaderGoneCase> {};

// The write that finds the reader gone may come while decoding (a long
// file) or only as the output is completed (a file shorter than what the
// output buffers); a blocked SIGPIPE never arrives. Always 141.
TEST_P(KzdecodeReaderGone, EndsTheDecodeWith141) {
    KZ_SKIP_WITHOUT_TOOL("ffmpeg");
    const ReaderGoneCase& c = GetParam();
    if (c.sigpipeBlocked) KZ_SKIP_WITHOUT_TOOL("python3");
    TempDir dir;
    std::string error;
    const std::string input =
        kzdecode_test::makeWithFfmpeg(dir, "in.wav",
                                      {"-f", "lavfi", "-i", "sine=d=" + std::to_string(c.seconds),
                                       "-ac", "2", "-c:a", "pcm_s16le"},
                                      &error);
    ASSERT_FALSE(input.empty()) << error;
    const char* launch = c.sigpipeBlocked
                             ? "python3 -c 'import os, signal, sys; "
                               "signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGPIPE]); "
                               "os.execvp(sys.argv[1], sys.argv[1:])'"
                             : "";
    const CommandResult run =
        inPipeline(std::string(R"(n=$1; shift; )") + launch +
                       R"( "$@" | head -c "$n" > /dev/null; exit ${PIPESTATUS[0]})",
                   {std::to_string(c.bytes)}, {input, "-o", "-", c.verbose ? "-qv" : "-q"});
    EXPECT_EQ(run.exitCode, 141) << run.err;
    // A reader that goes away is a pipeline's normal end: nothing to say,
    // unless more is asked for.
    const std::string reason = "kzdecode: cannot write standard output: Broken pipe\n";
    if (c.verbose) {
        ASSERT_GE(run.err.size(), reason.size()) << run.err;
        EXPECT_EQ(run.err.substr(run.err.size() - reason.size()), reason) << run.err;
    } else {
        EXPECT_EQ(run.err, "");
    }
}

const ReaderGoneCase kReaderGoneCases[] = {
    {"OneSecond", 1, 100, false, false},
    {"ThreeSeconds", 3, 100, false, false},
    {"TwoMinutes", 120, 1000, false, false},
    {"TwoMinutesVerbose", 120, 1000, false, true},
    {"OneSecondWithSigpipeBlocked", 1, 100, true, false},
    {"TwoMinutesWithSigpipeBlocked", 120, 1000, true, false},
};

INSTANTIATE_TEST_SUITE_P(Kzdecode, KzdecodeReaderGone, testing::ValuesIn(kReaderGoneCases),
                         [](const testing::TestParamInfo<ReaderGoneCase>& info) {
                             return std::string(info.param.name);
                         });

struct StdinCase {
    const char* name;
    std::vector<std::string> recipe;  // ffmpeg's arguments for the input
    const char* extension;
};

void PrintTo(const StdinCase& c, std::ostream* os) { *os << c.name; }

class KzdecodeStdin : public testing::TestWithParam<StdinCase> {};

// Through a pipe, each container that allows it decodes to the samples of
// the same file named, for MP4 while its index comes first.
TEST_P(KzdecodeStdin, DecodesAsTheNamedFileDoes) {
    KZ_SKIP_WITHOUT_TOOL("ffmpeg");
    TempDir dir;
    std::string error;
    const std::string input = kzdecode_test::makeWithFfmpeg(
        dir, std::string("in.") + GetParam().extension, GetParam().recipe, &error);
    ASSERT_FALSE(input.empty()) << error;
    const std::string named = dir.file("named.wav");
    ASSERT_EQ(kztest::runKzdecode({input, "-o", named, "-q"}).exitCode, 0);
    const std::string piped = dir.file("piped.wav");
    const CommandResult run =
        inPipeline(R"(f=$1; shift; cat "$f" | "$@")", {input}, {"-", "-o", piped, "-q"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string samples = dataOf(fileContent(named));
    EXPECT_GT(samples.size(), 0u);
    EXPECT_EQ(dataOf(fileContent(piped)), samples);
}

const std::vector<std::string> kTone = {"-f", "lavfi", "-i", "sine=d=3", "-ac", "2"};

std::vector<std::string> tone(const std::vector<std::string>& codec) {
    std::vector<std::string> args = kTone;
    args.insert(args.end(), codec.begin(), codec.end());
    return args;
}

const StdinCase kStdinCases[] = {
    {"Wav", tone({"-c:a", "pcm_s16le"}), "wav"},
    {"ImaAdpcm", tone({"-c:a", "adpcm_ima_wav"}), "wav"},
    {"Adts", tone({"-c:a", "aac"}), "aac"},
    {"Asf", tone({"-c:a", "wmav2"}), "wma"},
    // Larger than the bytes a pipe's input keeps from its start.
    {"Mp4WithItsIndexFirst",
     {"-f", "lavfi", "-i", "anoisesrc=d=100", "-c:a", "aac", "-b:a", "128k", "-movflags",
      "+faststart"},
     "m4a"},
};

INSTANTIATE_TEST_SUITE_P(Kzdecode, KzdecodeStdin, testing::ValuesIn(kStdinCases),
                         [](const testing::TestParamInfo<StdinCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(KzdecodePipe, AnMp4WhoseIndexComesLastIsRefusedOnAPipe) {
    std::string error;
    const std::string late = kzdecode_test::makeWithFfmpeg(
        mDir, "late.m4a", {"-f", "lavfi", "-i", "anoisesrc=d=100", "-c:a", "aac", "-b:a", "128k"},
        &error);
    ASSERT_FALSE(late.empty()) << error;
    const std::string out = mDir.file("out.wav");
    const CommandResult run =
        inPipeline(R"(f=$1; shift; cat "$f" | "$@")", {late}, {"-", "-o", out, "-q"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              "kzdecode: standard input is an MP4 whose index (moov) comes after its audio, and "
              "input that "
              "cannot seek cannot go back to the audio once the index is read; name the file "
              "itself, or move the index to the front (ffmpeg -i IN -c copy -movflags "
              "+faststart OUT.m4a)\n");
    EXPECT_EQ(kztest::runKzdecode({late, "-o", out, "-q"}).exitCode, 0) << "by name it decodes";
    // Every message names the input "-" as what it is.
    const CommandResult text = inPipeline(R"(echo not audio | "$@")", {}, {"-", "-q"});
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_EQ(text.err,
              "kzdecode: cannot read standard input: the file is damaged, or not in a "
              "format kzdecode reads\n");
    const CommandResult info =
        inPipeline(R"(f=$1; shift; cat "$f" | "$@")", {mWav}, {"--info", "-"});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(info.out.rfind("File            : standard input\n", 0), 0u) << info.out;
}

// A WAV file is read no further than its data chunk: neither a gigabyte of
// zeros behind it (sparse) nor an endless stream behind it on standard
// input is scanned for more chunks. `timeout` bounds each run; the audio is
// the file's alone.
TEST_F(KzdecodePipe, NothingBehindTheDataChunkIsRead) {
    const std::string alone = mDir.file("alone.wav");
    ASSERT_EQ(kztest::runKzdecode({mWav, "-o", alone, "-q"}).exitCode, 0);
    const std::string samples = dataOf(fileContent(alone));
    ASSERT_EQ(samples.size(), 2u * 44100 * 4);
    const std::string tailed = mDir.file("tailed.wav");
    std::string error;
    ASSERT_TRUE(kztest::makeFixture({"cp", mWav, tailed}, &error)) << error;
    ASSERT_TRUE(kztest::makeFixture({"truncate", "-s", "+1G", tailed}, &error)) << error;

    const std::string out = mDir.file("out.wav");
    struct Run {
        const char* name;
        const char* script;  // $1 is the tailed file, then the command
        std::vector<std::string> args;
    };
    const Run runs[] = {
        {"decode", R"(f=$1; shift; timeout 30 "$@")", {tailed, "-o", out, "-q"}},
        {"--info", R"(f=$1; shift; timeout 30 "$@")", {"--info", tailed}},
        {"standard input that never ends",
         R"(f=$1; shift; { cat "$f"; cat /dev/zero; } | timeout 30 "$@")",
         {"-", "-o", out, "-q"}},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        std::remove(out.c_str());
        const CommandResult result = inPipeline(run.script, {mWav}, run.args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        if (result.exitCode != 0) continue;
        if (run.args[0] == "--info") {
            EXPECT_NE(result.out.find("(2.000 s)"), std::string::npos) << result.out;
        } else {
            EXPECT_TRUE(dataOf(fileContent(out)) == samples);
        }
    }
}

// Standard input or output that is the other file is refused as a named
// one is.
TEST_F(KzdecodePipe, StandardStreamsAreNeverTheOtherFile) {
    const std::string original = fileContent(mWav);
    const CommandResult in =
        inPipeline(R"(f=$1; shift; "$@" < "$f")", {mWav}, {"-", "-o", mWav, "-q"});
    EXPECT_EQ(in.exitCode, 1);
    EXPECT_EQ(in.err, "kzdecode: the output " + mWav + " is the input file; name another output\n");
    const CommandResult out =
        inPipeline(R"(f=$1; shift; "$@" >> "$f")", {mWav}, {mWav, "-o", "-", "-q"});
    EXPECT_EQ(out.exitCode, 1);
    EXPECT_EQ(out.err, "kzdecode: the output - is the input file; name another output\n");
    EXPECT_EQ(fileContent(mWav), original);
}

}  // namespace
