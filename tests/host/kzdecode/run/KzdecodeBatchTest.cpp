// kzdecode IN... --out-dir DIR [--jobs N]: every input through its own
// decoder on its own thread, with the outputs of one-at-a-time runs, the
// log lines counted for the file that logged them, one line per file and a
// final table, and the single decode's guarantees kept.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "EndToEnd.h"
#include "FileBytes.h"
#include "KzdecodeFixtures.h"

namespace {

using kzhost_test::fileBytes;
using kztest::CommandResult;
using kztest::TempDir;

struct Recipe {
    const char* name;
    std::vector<std::string> ffmpegArgs;
};

// Every format the plugin decodes that ffmpeg can write: WAV PCM, IMA and
// MS ADPCM; AAC LC in MP4 and in ADTS; AAC Main, which goes to FAAD2; AAC
// LC 5.1; WMA 1 and 2.
std::vector<Recipe> recipes() {
    const std::vector<std::string> tone{"-f", "lavfi", "-i", "sine=f=440:d=4", "-ac", "2"};
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = tone;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    return {
        {"pcm.wav", with({"-c:a", "pcm_s16le"})},
        {"ima.wav", with({"-c:a", "adpcm_ima_wav"})},
        {"ms.wav", with({"-c:a", "adpcm_ms"})},
        {"lc.m4a", with({"-c:a", "aac"})},
        {"adts.aac", with({"-c:a", "aac", "-f", "adts"})},
        {"main.m4a", with({"-c:a", "aac", "-profile:a", "aac_main"})},
        {"surround.m4a", {"-f", "lavfi", "-i", "sine=f=440:d=4", "-ac", "6", "-c:a", "aac"}},
        {"v1.wma", with({"-c:a", "wmav1"})},
        {"v2.wma", with({"-c:a", "wmav2"})},
    };
}

// What no encoder here writes: HE-AAC v2 in MP4 and in ADTS, and WMA Pro
// through its run-time library (stereo, and 5.1 and 7.1 mixed to two
// channels). Used when the corpus is there.
const char* const kCorpusInputs[] = {
    "he-aac-v2/ct_decodercheck/File2.mp4",
    "he-aac-v2/ct_decodercheck/sbr_i-ps_i.aac",
    "wma-pro/silence-2.wma",
    "wma-pro/wma92-48k-pro.wma",
    "wma-pro/bbb-wmapro10-44k-5.1-16bit.wma",
    "wma-pro/bbb-wmapro10-48k-7.1-16bit.wma",
};

// The part of a success line after the summary: what the decoders logged
// that stderr did not show ("; AACDecoder logged 5 lines; -v shows them").
std::string hiddenLinesPart(const std::string& line) {
    const size_t end = line.find(" real time");
    return end == std::string::npos ? "?" : line.substr(end + 10);
}

// stderr's lines that start with `prefix`.
std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The result column of the final table's row for `input`; "?" when the
// table has no such row.
std::string tableResult(const std::string& err, const std::string& input) {
    const size_t header = err.find("\nfile ");
    if (header == std::string::npos) return "?";
    const size_t row = err.find("\n" + input + " ", header);
    if (row == std::string::npos) return "?";
    const size_t result = err.find_first_not_of(' ', row + 1 + input.size());
    return err.substr(result, err.find('\n', result) - result);
}

class KzdecodeBatch : public testing::Test {
protected:
    void SetUp() override { KZ_SKIP_WITHOUT_TOOL("ffmpeg"); }

    std::string make(const std::string& name, const std::vector<std::string>& args) {
        std::string error;
        const std::string path = kzdecode_test::makeWithFfmpeg(mDir, name, args, &error);
        EXPECT_FALSE(path.empty()) << error;
        return path;
    }
    std::string tone(const std::string& name) {
        return make(name, {"-f", "lavfi", "-i", "sine=d=1", "-ac", "2", "-c:a", "pcm_s16le"});
    }

    TempDir mDir;
};

// The proof that nothing is shared unsafely between decoder instances:
// every format twice, all at once, each output identical to the file's
// one-at-a-time decode, each file's hidden-line count its own. Under
// ThreadSanitizer (halt_on_error=1) a race ends kzdecode with a report.
TEST_F(KzdecodeBatch, ConcurrentDecodesOfEveryFormatMatchOneAtATimeRuns) {
    std::vector<std::string> inputs;
    for (const Recipe& recipe : recipes()) {
        const std::string first = make(recipe.name, recipe.ffmpegArgs);
        const std::string second = mDir.file(std::string("again-") + recipe.name);
        std::filesystem::copy_file(first, second);
        inputs.insert(inputs.end(), {first, second});
    }
    for (const char* relative : kCorpusInputs) {
        const std::string path = kztest::corpusPath(relative);
        if (!std::filesystem::exists(path)) continue;
        const std::string name = std::filesystem::path(path).filename().string();
        for (const char* copy : {"a-", "b-"}) {
            inputs.push_back(mDir.file(copy + name));
            std::filesystem::create_symlink(path, inputs.back());
        }
    }
    std::vector<std::string> batch = inputs;
    const std::string outDir = mDir.file("out");
    batch.insert(batch.end(), {"--out-dir", outDir, "--jobs", std::to_string(inputs.size())});
    const CommandResult run = kzdecode_test::runKzdecodeWithLibraries(batch);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("ThreadSanitizer"), std::string::npos) << run.err;

    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        const std::string name = std::filesystem::path(input).stem().string();
        const std::string alone = mDir.file("alone-" + name + ".wav");
        const CommandResult single = kzdecode_test::runKzdecodeWithLibraries({input, "-o", alone});
        ASSERT_EQ(single.exitCode, 0) << single.err;
        const kzhost_test::Bytes expected = fileBytes(alone);
        ASSERT_GT(expected.size(), 44u);
        EXPECT_TRUE(fileBytes(outDir + "/" + name + ".wav") == expected)
            << "the batch output differs from the one-at-a-time decode";

        const std::vector<std::string> lines =
            linesStartingWith(run.err, input + " -> " + outDir + "/" + name + ".wav: ");
        ASSERT_EQ(lines.size(), 1u) << run.err;
        const size_t summaryEnd = single.err.find('\n');
        const std::string hidden = single.err.substr(summaryEnd + 1);
        EXPECT_EQ(hiddenLinesPart(lines[0]),
                  hidden.empty() ? "" : "; " + hidden.substr(0, hidden.size() - 1));
    }
}

TEST_F(KzdecodeBatch, PrintsALinePerFileAndATableAndExitsOneWhenAnyFailed) {
    const std::string good = tone("good.wav");
    const std::string refused =
        make("float.wav", {"-f", "lavfi", "-i", "sine=d=1", "-c:a", "pcm_f32le"});
    const std::string missing = mDir.file("missing.wav");
    const std::string outDir = mDir.file("made/here");
    ASSERT_EQ(mkdir(mDir.file("made").c_str(), 0777), 0);
    const CommandResult run =
        kztest::runKzdecode({good, refused, missing, "--out-dir", outDir, "--jobs", "2"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(linesStartingWith(run.err, good + " -> " + outDir + "/good.wav: WAV (").size(), 1u)
        << run.err;
    EXPECT_EQ(linesStartingWith(run.err, "kzdecode: " + refused +
                                             ": failed: the WAV decoder does not decode IEEE float")
                  .size(),
              1u)
        << run.err;
    EXPECT_EQ(tableResult(run.err, good), "ok") << run.err;
    EXPECT_EQ(tableResult(run.err, refused).rfind("failed: the WAV decoder does not decode", 0), 0u)
        << run.err;
    EXPECT_EQ(tableResult(run.err, missing),
              "failed: cannot open " + missing + ": No such file or directory");
    EXPECT_NE(run.err.find("\n3 files: 1 ok, 2 failed\n"), std::string::npos) << run.err;
    // A failed file leaves nothing behind, not even a temporary file.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(outDir)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"good.wav"});

    const CommandResult allGood = kztest::runKzdecode({good, "--out-dir", outDir, "-q"});
    EXPECT_EQ(allGood.exitCode, 0) << allGood.err;
    EXPECT_EQ(allGood.err, "");
}

// Among real WMA Pro streams, the one above 48000 Hz fails with its reason
// and leaves no file; the others decode beside it.
TEST_F(KzdecodeBatch, AWmaProStreamAbove48000HzFailsAloneAndWritesNothing) {
    KZ_SKIP_WITHOUT_CORPUS("wma-pro");
    const std::string refused = kztest::corpusPath("wma-pro/bbb-wmapro10-96k-2-24bit.wma");
    const std::string decoded = kztest::corpusPath("wma-pro/bbb-wmapro10-48k-7.1-16bit.wma");
    const std::string outDir = mDir.file("out");
    const CommandResult run = kzdecode_test::runKzdecodeWithLibraries(
        {refused, decoded, "--out-dir", outDir, "--jobs", "2"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::string reason =
        "failed: the WMAPRO decoder does not decode WMA Pro (format tag 0x0162), 24-bit, 2 "
        "channels, 96000 Hz, 5462-byte blocks; it decodes WMA Pro up to 48000 Hz, through "
        "libkzwmapro.so";
    EXPECT_EQ(linesStartingWith(run.err, "kzdecode: " + refused + ": " + reason).size(), 1u)
        << run.err;
    EXPECT_EQ(tableResult(run.err, refused), reason) << run.err;
    EXPECT_EQ(tableResult(run.err, decoded), "ok") << run.err;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(outDir)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"bbb-wmapro10-48k-7.1-16bit.wav"});
}

// Where the log shows lines (-v on stderr, --log in its file), each carries
// the name of the file whose decoder logged it.
TEST_F(KzdecodeBatch, ShownLogLinesCarryTheirFilesName) {
    const std::string wav = tone("tone.wav");
    const std::string aac =
        make("voice.m4a", {"-f", "lavfi", "-i", "sine=d=2", "-ac", "2", "-c:a", "aac"});
    const std::string logFile = mDir.file("device.log");
    const CommandResult run = kztest::runKzdecode(
        {wav, aac, "--out-dir", mDir.file("out"), "--jobs", "2", "-v", "--log", logFile});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const kzhost_test::Bytes logBytes = fileBytes(logFile);
    const std::string log(logBytes.begin(), logBytes.end());
    const std::pair<std::string, std::string> owners[] = {{"AACDecoder", aac}, {"WAVDecoder", wav}};
    for (const auto& [tag, input] : owners) {
        SCOPED_TRACE(tag);
        size_t shown = 0;
        for (const std::string& line : linesStartingWith(run.err, "")) {
            if (line.find("/" + tag + ": ") == std::string::npos) continue;
            ++shown;
            EXPECT_EQ(line.rfind(input + ": ", 0), 0u) << line;
        }
        EXPECT_GT(shown, 0u) << run.err;
        size_t logged = 0;
        for (size_t at = log.find(" " + tag + ": "); at != std::string::npos;
             at = log.find(" " + tag + ": ", at + 1)) {
            ++logged;
            EXPECT_EQ(log.compare(at + tag.size() + 3, input.size() + 2, input + ": "), 0)
                << log.substr(at, log.find('\n', at) - at);
        }
        EXPECT_GT(logged, 0u) << log;
    }
}

// Nothing is written when the outputs would clash: two inputs of one name,
// an input that is its own output, an output that is the log.
TEST_F(KzdecodeBatch, RefusesOutputsThatWouldClashBeforeWritingAnything) {
    const std::string first = tone("same.wav");
    ASSERT_EQ(mkdir(mDir.file("other").c_str(), 0777), 0);
    const std::string second = mDir.file("other/same.m4a");
    std::filesystem::copy_file(first, second);
    const std::string outDir = mDir.file("out");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {{first, second, "--out-dir", outDir},
         2,
         first + " and " + second + " would both be written to " + outDir + "/same.wav"},
        {{first, first, "--out-dir", outDir}, 2, first + " and " + first + " would both"},
        {{first, "--out-dir", mDir.path()},
         1,
         "the output " + mDir.path() + "/same.wav is the input file " + first},
        {{first, "--out-dir", outDir, "--log", outDir + "/same.wav"},
         1,
         "the log " + outDir + "/same.wav is also the output of " + first},
        {{first, second},
         2,
         "more than one input: '" + first + "' and '" + second +
             "'; several inputs need --out-dir DIR"},
        {{first, "--out-dir", outDir, "-o", "x.wav"}, 2, "-o names one output"},
        {{first, "--out-dir", outDir, "--jobs", "0"},
         2,
         "--jobs wants a number of files from 1 to 4096"},
        {{first, "--jobs", "2"}, 2, "--jobs needs --out-dir DIR"},
    };
    const kzhost_test::Bytes original = fileBytes(first);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CommandResult run = kztest::runKzdecode(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(run.err.rfind("kzdecode: " + c.message, 0), 0u) << run.err;
        EXPECT_FALSE(std::filesystem::exists(outDir));
        EXPECT_TRUE(fileBytes(first) == original);
    }
}

// Links make two paths one file: no output may reach an input, or another
// output, through one, whichever side the link is on. Nothing is written
// and every file stays as it was.
TEST_F(KzdecodeBatch, RefusesOutputsThatReachAnInputOrEachOtherThroughLinks) {
    const std::string aac = make("z.m4a", {"-f", "lavfi", "-i", "sine=d=1", "-c:a", "aac"});
    const std::string pcm = tone("a.wav");
    struct Case {
        const char* name;
        // Makes the run's files in `folder`; the inputs and the output folder.
        std::function<std::vector<std::string>(const std::string& folder)> setUp;
        std::string message;  // after the output folder's path
    };
    const Case cases[] = {
        {"an input links to an existing output",
         [&](const std::string& folder) {
             std::filesystem::copy_file(pcm, folder + "/out/z.wav");
             std::filesystem::create_symlink(folder + "/out/z.wav", folder + "/s.wav");
             return std::vector<std::string>{aac, folder + "/s.wav", "--out-dir", folder + "/out"};
         },
         "/z.wav is the input file "},
        {"an output links to an input",
         [&](const std::string& folder) {
             std::filesystem::create_symlink(aac, folder + "/out/a.wav");
             return std::vector<std::string>{aac, pcm, "--out-dir", folder + "/out"};
         },
         "/a.wav is the input file " + aac},
        {"an output is a hard link to an input",
         [&](const std::string& folder) {
             std::filesystem::create_hard_link(aac, folder + "/out/a.wav");
             return std::vector<std::string>{aac, pcm, "--out-dir", folder + "/out"};
         },
         "/a.wav is the input file " + aac},
        {"two outputs are one file",
         [&](const std::string& folder) {
             std::filesystem::copy_file(pcm, folder + "/out/z.wav");
             std::filesystem::create_symlink("z.wav", folder + "/out/a.wav");
             return std::vector<std::string>{aac, pcm, "--out-dir", folder + "/out"};
         },
         "/z.wav and "},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = mDir.file("case" + std::to_string(index++));
        ASSERT_TRUE(std::filesystem::create_directories(folder + "/out"));
        const std::vector<std::string> args = c.setUp(folder);
        std::map<std::string, kzhost_test::Bytes> before;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(mDir.path())) {
            if (entry.is_regular_file()) before[entry.path()] = fileBytes(entry.path());
        }
        const CommandResult run = kztest::runKzdecode(args);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find(folder + "/out" + c.message), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("; name another --out-dir\n"), std::string::npos) << run.err;
        std::map<std::string, kzhost_test::Bytes> after;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(mDir.path())) {
            if (entry.is_regular_file()) after[entry.path()] = fileBytes(entry.path());
        }
        EXPECT_TRUE(after == before) << "nothing written, nothing replaced";
    }
}

// Each decode holds two descriptors: a run keeps its decodes within the
// limit of open files, raising the soft limit to the hard one first, and
// says so when it runs fewer than asked.
TEST_F(KzdecodeBatch, KeepsItsDecodesWithinTheDescriptorLimit) {
    const std::string source = tone("source.wav");
    std::vector<std::string> inputs;
    for (int i = 0; i < 40; ++i) {
        inputs.push_back(mDir.file("in" + std::to_string(i) + ".wav"));
        std::filesystem::copy_file(source, inputs.back());
    }
    struct Case {
        const char* limit;  // the shell's ulimit arguments
        bool lowered;
    };
    const Case cases[] = {{"-n 48", true}, {"-S -n 48", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        const std::string outDir = mDir.file(std::string("out") + (c.lowered ? "1" : "2"));
        std::vector<std::string> argv = {
            "bash", "-c", std::string("ulimit ") + c.limit + " && exec \"$@\"", "bash"};
        const std::vector<std::string> kzdecode =
            kztest::targetCommand(kztest::buildDir() + "/kzdecode");
        argv.insert(argv.end(), kzdecode.begin(), kzdecode.end());
        argv.insert(argv.end(), inputs.begin(), inputs.end());
        argv.insert(argv.end(), {"--out-dir", outDir, "--jobs", "600"});
        const CommandResult run = kztest::runCommand(argv);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find("\n40 files: 40 ok, 0 failed\n"), std::string::npos) << run.err;
        // The count asked, and arithmetic that adds up.
        int allowed = 0;
        int kept = 0;
        int left = 0;
        const bool lowered = sscanf(run.err.c_str(),
                                    "kzdecode: --jobs 600 lowered to %d: the limit of open files "
                                    "(ulimit -n) is 48, kzdecode keeps %d for its own use, and "
                                    "each decode holds 2 of the %d left",
                                    &allowed, &kept, &left) == 3;
        EXPECT_EQ(lowered, c.lowered) << run.err;
        if (lowered) {
            const std::string said =
                "kzdecode: --jobs 600 lowered to " + std::to_string(allowed) +
                ": the limit of open files (ulimit -n) is 48, kzdecode keeps " +
                std::to_string(kept) + " for its own use, and each decode holds 2 of the " +
                std::to_string(left) + " left\n";
            EXPECT_EQ(run.err.rfind(said, 0), 0u) << run.err;
            EXPECT_EQ(kept + left, 48);
            EXPECT_EQ(allowed, left / 2);
        }
    }
}

// A signal stops every run: the files being decoded are kept, complete and
// valid, with what was decoded; the files not begun are not made; the exit
// status is 128 + the signal. The inputs are FIFOs the test feeds, so the
// signal comes while both decodes are under way.
TEST_F(KzdecodeBatch, ASignalStopsEveryRunAndKeepsWhatWasDecoded) {
    const std::string source =
        make("source.wav", {"-f", "lavfi", "-i", "sine=d=30:r=8000", "-c:a", "pcm_s16le"});
    const kzhost_test::Bytes bytes = fileBytes(source);
    const std::string fifos[] = {mDir.file("first.wav"), mDir.file("second.wav")};
    for (const std::string& fifo : fifos) ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string later = tone("later.wav");
    const std::string outDir = mDir.file("out");

    const std::string errFile = mDir.file("err.txt");
    const pid_t pid = kzdecode_test::startKzdecode(
        {fifos[0], fifos[1], later, "--out-dir", outDir, "--jobs", "2"}, errFile);
    ASSERT_GT(pid, 0);
    // Opening a FIFO waits for its reader; a write of more than the pipe
    // holds returns once kzdecode has read most of it.
    int writers[2];
    for (int i = 0; i < 2; ++i) {
        writers[i] = open(fifos[i].c_str(), O_WRONLY);
        ASSERT_GE(writers[i], 0);
    }
    const size_t half = bytes.size() / 2;
    for (int writer : writers) ASSERT_EQ(write(writer, bytes.data(), half), ssize_t(half));
    kill(pid, SIGINT);
    // The signal reaches the process at a moment of its own choosing: the
    // rest goes in slowly until each decode has stopped reading (its FIFO
    // then has no reader), so that none can reach the end first.
    const sighandler_t previous = signal(SIGPIPE, SIG_IGN);
    constexpr size_t kChunk = 4096;
    bool open[2] = {true, true};
    for (size_t at = half; at < bytes.size() && (open[0] || open[1]); at += kChunk) {
        const size_t size = std::min(kChunk, bytes.size() - at);
        for (int i = 0; i < 2; ++i) {
            if (open[i]) open[i] = write(writers[i], bytes.data() + at, size) == ssize_t(size);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    signal(SIGPIPE, previous);
    EXPECT_FALSE(open[0] || open[1]) << "both decodes stopped before the end";
    for (int writer : writers) close(writer);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);

    std::string error;
    std::vector<int16_t> reference;
    ASSERT_TRUE(kztest::ffmpegDecode(source, {}, &reference, &error)) << error;
    for (const char* name : {"first.wav", "second.wav"}) {
        SCOPED_TRACE(name);
        kztest::WavData wav;
        ASSERT_TRUE(kztest::readWav16(outDir + "/" + name, &wav, &error)) << error;
        ASSERT_GT(wav.samples.size(), 0u);
        EXPECT_LT(wav.samples.size(), reference.size());
        EXPECT_TRUE(std::equal(wav.samples.begin(), wav.samples.end(), reference.begin()))
            << "the file holds the track's first samples";
    }
    EXPECT_FALSE(std::filesystem::exists(outDir + "/later.wav"));
    const kzhost_test::Bytes errBytes = fileBytes(errFile);
    const std::string err(errBytes.begin(), errBytes.end());
    EXPECT_NE(err.find("kzdecode: " + fifos[0] + ": failed: interrupted by SIGINT after "),
              std::string::npos)
        << err;
    EXPECT_EQ(tableResult(err, later), "not decoded: the run was interrupted") << err;
    EXPECT_NE(err.find("\n3 files: 0 ok, 2 failed, 1 not decoded\n"), std::string::npos) << err;
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(outDir)) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 2u) << "no temporary file is left";
}

}  // namespace
