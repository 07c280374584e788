// kzdecode never harms a file: it refuses to write over its input, leaves
// an existing output as it was when a decode fails before any audio, and
// when SIGINT, SIGTERM or SIGPIPE stop a long decode it leaves a complete,
// valid WAV of what was decoded and exits 128 + the signal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "EndToEnd.h"
#include "KzdecodeFixtures.h"

namespace {

using kztest::CommandResult;
using kztest::TempDir;

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// The names in a folder: a temporary file left behind shows here.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class KzdecodeOutput : public testing::Test {
protected:
    void SetUp() override {
        KZ_SKIP_WITHOUT_TOOL("ffmpeg");
        std::string error;
        const std::vector<std::string> tone{"-f", "lavfi", "-i", "sine=d=1", "-ac", "2"};
        std::vector<std::string> pcm = tone;
        pcm.insert(pcm.end(), {"-c:a", "pcm_s16le"});
        mInput = kzdecode_test::makeWithFfmpeg(mDir, "in.wav", pcm, &error);
        ASSERT_FALSE(mInput.empty()) << error;
        std::vector<std::string> refused = tone;
        refused.insert(refused.end(), {"-c:a", "pcm_f32le"});
        mRefused = kzdecode_test::makeWithFfmpeg(mDir, "float.wav", refused, &error);
        ASSERT_FALSE(mRefused.empty()) << error;
    }

    TempDir mDir;
    std::string mInput;
    std::string mRefused;
};

TEST_F(KzdecodeOutput, TheInputIsNeverTheOutput) {
    const std::string original = contentOf(mInput);
    const std::string symbolic = mDir.file("symbolic.wav");
    const std::string hard = mDir.file("hard.wav");
    ASSERT_EQ(symlink(mInput.c_str(), symbolic.c_str()), 0);
    ASSERT_EQ(link(mInput.c_str(), hard.c_str()), 0);
    for (const std::string& output : {mInput, symbolic, hard}) {
        SCOPED_TRACE(output);
        const CommandResult run = kztest::runKzdecode({mInput, "-o", output});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err,
                  "kzdecode: the output " + output + " is the input file; name another output\n");
        EXPECT_EQ(contentOf(mInput), original);
    }
}

TEST_F(KzdecodeOutput, TheLogIsNeitherTheInputNorTheOutput) {
    const std::string original = contentOf(mInput);
    const CommandResult input = kztest::runKzdecode({mInput, "--log", mInput});
    EXPECT_EQ(input.exitCode, 1);
    EXPECT_EQ(input.err, "kzdecode: the log " + mInput + " is the input file; name another log\n");
    EXPECT_EQ(contentOf(mInput), original);

    const std::string output = mDir.file("out.wav");
    const CommandResult both = kztest::runKzdecode({mInput, "-o", output, "--log", output});
    EXPECT_EQ(both.exitCode, 1);
    EXPECT_EQ(both.err, "kzdecode: the log " + output + " is also the output; name another log\n");

    // A device takes both.
    const CommandResult device =
        kztest::runKzdecode({mInput, "-o", "/dev/null", "--log", "/dev/null", "-q"});
    EXPECT_EQ(device.exitCode, 0) << device.err;
}

// A log that cannot be written fails the run (exit 1): the whole decode is
// kept, in a new OUT, or beside an existing one, which stays as it was.
TEST_F(KzdecodeOutput, ALostLogNeverReplacesAnExistingOutput) {
    const std::string reference = mDir.file("reference.wav");
    ASSERT_EQ(kztest::runKzdecode({mInput, "-q", "-o", reference}).exitCode, 0);
    const std::string lost = "kzdecode: cannot write the log /dev/full: No space left on device; ";
    const std::string fresh = mDir.file("fresh.wav");
    const CommandResult created = kztest::runKzdecode({mInput, "-o", fresh, "--log", "/dev/full"});
    EXPECT_EQ(created.exitCode, 1);
    EXPECT_EQ(created.err, lost + fresh + " holds the whole decode\n");
    EXPECT_TRUE(contentOf(fresh) == contentOf(reference));

    const std::string existing = mDir.file("existing.wav");
    writeFile(existing, "an earlier decode");
    const CommandResult kept = kztest::runKzdecode({mInput, "-o", existing, "--log", "/dev/full"});
    EXPECT_EQ(kept.exitCode, 1);
    const std::string beside = mDir.file("existing.partial.wav");
    EXPECT_EQ(kept.err,
              lost + existing + " is left as it was and " + beside + " holds the whole decode\n");
    EXPECT_EQ(contentOf(existing), "an earlier decode");
    EXPECT_TRUE(contentOf(beside) == contentOf(reference));
}

TEST_F(KzdecodeOutput, AFailureBeforeAnyAudioLeavesTheOutputAsItWas) {
    const std::string output = mDir.file("out.wav");
    writeFile(output, "an earlier decode");
    const std::vector<std::string> before = namesIn(mDir.path());
    const CommandResult run = kztest::runKzdecode({mRefused, "-o", output, "-q"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(contentOf(output), "an earlier decode");
    EXPECT_EQ(namesIn(mDir.path()), before) << "no temporary file stays behind";

    // No file appears where there was none.
    const CommandResult fresh = kztest::runKzdecode({mRefused, "-o", mDir.file("new.wav"), "-q"});
    EXPECT_EQ(fresh.exitCode, 1);
    EXPECT_EQ(namesIn(mDir.path()), before);
}

// A write the system refuses (here: past the file size limit, with
// SIGXFSZ ignored as a shell's `trap '' XFSZ` does) fails the decode with
// the system's reason, whether it comes during the decode or as the file is
// completed, and the earlier file stays as it was.
TEST_F(KzdecodeOutput, AFailedWriteFailsTheDecodeAndLeavesTheOutputAsItWas) {
    std::string error;
    const std::string longer = kzdecode_test::makeWithFfmpeg(
        mDir, "long.wav", {"-f", "lavfi", "-i", "sine=d=10", "-ac", "2", "-c:a", "pcm_s16le"},
        &error);
    ASSERT_FALSE(longer.empty()) << error;
    const std::string output = mDir.file("out.wav");
    writeFile(output, "an earlier decode");
    const std::vector<std::string> before = namesIn(mDir.path());
    for (const std::string& input : {mInput, longer}) {
        SCOPED_TRACE(input);
        std::vector<std::string> argv = {"bash", "-c",
                                         "ulimit -f 64 && trap '' XFSZ && exec \"$@\"", "bash"};
        const std::vector<std::string> kzdecode =
            kztest::targetCommand(kztest::buildDir() + "/kzdecode");
        argv.insert(argv.end(), kzdecode.begin(), kzdecode.end());
        argv.insert(argv.end(), {input, "-o", output, "-q"});
        const CommandResult run = kztest::runCommand(argv);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "kzdecode: cannot write " + output + ": File too large\n");
        EXPECT_EQ(contentOf(output), "an earlier decode");
        EXPECT_EQ(namesIn(mDir.path()), before) << "no temporary file stays behind";
    }
}

TEST_F(KzdecodeOutput, ADecodeReplacesTheFileALinkPointsAt) {
    const std::string target = mDir.file("target.wav");
    const std::string link = mDir.file("link.wav");
    writeFile(target, "an earlier decode");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    const CommandResult run = kztest::runKzdecode({mInput, "-o", link, "-q"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    struct stat info;
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link stays a link";
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u) << "the file keeps its permissions";
    kztest::WavData wav;
    std::string error;
    ASSERT_TRUE(kztest::readWav16(target, &wav, &error)) << error;
    EXPECT_EQ(wav.samples.size(), 44100u * 2);
}

// The longest names a folder takes are written, in a single decode and in
// a batch: the temporary file's name fits beside any of them.
TEST_F(KzdecodeOutput, NamesOfTheLongestLegalLengthAreWritten) {
    const std::string name = std::string(255 - 4, 'n') + ".wav";
    const std::string input = mDir.file(name);
    std::filesystem::copy_file(mInput, input);
    ASSERT_EQ(mkdir(mDir.file("single").c_str(), 0777), 0);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string folder;
    };
    const Case cases[] = {
        {"single", {mInput, "-o", mDir.file("single/" + name), "-q"}, mDir.file("single")},
        {"batch", {input, "--out-dir", mDir.file("batch"), "-q"}, mDir.file("batch")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandResult run = kztest::runKzdecode(c.args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(namesIn(c.folder), std::vector<std::string>{name});
        kztest::WavData wav;
        std::string error;
        ASSERT_TRUE(kztest::readWav16(c.folder + "/" + name, &wav, &error)) << error;
        EXPECT_EQ(wav.samples.size(), 44100u * 2);
    }
}

// A decode that fails part way (here the stream changes its rate) leaves an
// existing output as it was and keeps what was decoded beside it, under a
// name the message gives that replaces nothing either; an output that did
// not exist holds it.
TEST_F(KzdecodeOutput, AFailurePartWayLeavesAnExistingOutputAsItWas) {
    std::string error;
    std::string joined;
    for (const char* rate : {"44100", "22050"}) {
        const std::string part = kzdecode_test::makeWithFfmpeg(
            mDir, std::string("part") + rate + ".aac",
            {"-f", "lavfi", "-i", std::string("sine=d=1:r=") + rate, "-c:a", "aac"}, &error);
        ASSERT_FALSE(part.empty()) << error;
        joined += contentOf(part);
    }
    const std::string input = mDir.file("joined.aac");
    writeFile(input, joined);
    const std::string fresh = mDir.file("fresh.wav");
    const CommandResult first = kztest::runKzdecode({input, "-o", fresh, "-q"});
    ASSERT_EQ(first.exitCode, 1) << first.err;
    EXPECT_EQ(first.err.find("left as it was"), std::string::npos) << first.err;
    const std::string decoded = contentOf(fresh);
    kztest::WavData wav;
    ASSERT_TRUE(kztest::readWav16(fresh, &wav, &error)) << error;
    ASSERT_EQ(wav.sampleRate, 44100);
    ASSERT_GT(wav.samples.size(), 0u);

    const std::string freshRaw = mDir.file("fresh.raw");
    ASSERT_EQ(kztest::runKzdecode({input, "-o", freshRaw, "-q"}).exitCode, 1);
    const std::string decodedRaw = contentOf(freshRaw);
    ASSERT_GT(decodedRaw.size(), 0u);

    const std::string existing = mDir.file("existing.wav");
    const std::string existingRaw = mDir.file("existing.raw");
    const std::string longName = mDir.file(std::string(251, 'x') + ".wav");
    // An existing NAME.partial.EXT is never replaced: a later failure keeps
    // its part under a new name of kzdecode's own, of the target's kind.
    struct Case {
        const char* name;
        std::string target;
        std::string kept;  // "" for a name of kzdecode's own
        const std::string& decoded;
    };
    const Case cases[] = {
        {"beside it", existing, mDir.file("existing.partial.wav"), decoded},
        {"that name taken", existing, "", decoded},
        {"that name taken again", existing, "", decoded},
        {"that name too long", longName, "", decoded},
        {"raw, beside it", existingRaw, mDir.file("existing.partial.raw"), decodedRaw},
        {"raw, that name taken", existingRaw, "", decodedRaw},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!std::filesystem::exists(c.target)) writeFile(c.target, "an earlier decode");
        const std::vector<std::string> before = namesIn(mDir.path());
        const CommandResult run = kztest::runKzdecode({input, "-o", c.target, "-q"});
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_TRUE(contentOf(c.target) == "an earlier decode");
        const std::string said = "; " + c.target + " is left as it was and ";
        const size_t at = run.err.find(said);
        ASSERT_NE(at, std::string::npos) << run.err;
        const size_t start = at + said.size();
        const std::string kept = run.err.substr(start, run.err.find(' ', start) - start);
        EXPECT_EQ(run.err.substr(start + kept.size()), " holds what was decoded\n");
        if (!c.kept.empty()) {
            EXPECT_EQ(kept, c.kept);
        } else {
            EXPECT_EQ(kept.rfind(mDir.file("kzdecode-partial-"), 0), 0u) << kept;
            EXPECT_EQ(std::filesystem::path(kept).extension(),
                      std::filesystem::path(c.target).extension());
        }
        EXPECT_TRUE(contentOf(kept) == c.decoded) << kept << " holds the decode's first part";
        std::vector<std::string> after = before;
        after.push_back(kept.substr(mDir.path().size() + 1));
        std::sort(after.begin(), after.end());
        EXPECT_EQ(namesIn(mDir.path()), after) << "one file more, no temporary one";
    }
}

TEST_F(KzdecodeOutput, ADeviceIsWrittenInPlace) {
    const CommandResult run = kztest::runKzdecode({mInput, "-o", "/dev/null", "-q"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    struct stat info;
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// An OUT that names the file on kzdecode's standard output, by any path, is
// written as "-o -" is, to a file or a pipe; /dev/fd/N of another
// descriptor it inherited is written too, and one it did not inherit is
// refused before anything is made.
TEST_F(KzdecodeOutput, APathToStandardOutputIsWrittenAsStandardOutput) {
    const std::string link = mDir.file("stdout-link");
    ASSERT_EQ(symlink("/dev/stdout", link.c_str()), 0);
    const std::string got = mDir.file("got.wav");
    const std::string expected = mDir.file("expected.wav");
    // $1 is the file the shell directs the audio to, $2 the OUT given.
    struct Case {
        const char* out;
        const char* script;
        bool likeStandardOutput;  // else like the file named with -o
    };
    const char* toFile = R"(o=$1 w=$2; shift 2; "$@" -q -o "$w" > "$o")";
    const char* toPipe = R"(o=$1 w=$2; shift 2; "$@" -q -o "$w" | cat > "$o")";
    const Case cases[] = {
        {"/dev/stdout", toFile, true},
        {"/dev/stdout", toPipe, true},
        {"/dev/fd/1", toFile, true},
        {"/proc/self/fd/1", toPipe, true},
        {link.c_str(), toFile, true},
        {"/dev/fd/3", R"(o=$1 w=$2; shift 2; "$@" -q -o "$w" 3> "$o")", false},
        {"/dev/stderr", R"(o=$1 w=$2; shift 2; "$@" -q -o "$w" 2> "$o")", false},
    };
    const std::vector<std::string> command =
        kztest::targetCommand(kztest::buildDir() + "/kzdecode");
    const auto run = [&](const char* script, const std::string& out, const std::string& file) {
        std::vector<std::string> argv{"sh", "-c", script, "sh", file, out};
        argv.insert(argv.end(), command.begin(), command.end());
        argv.push_back(mInput);
        return kztest::runCommand(argv);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.out) + " by " + c.script);
        const CommandResult reference = c.likeStandardOutput
                                            ? run(c.script, "-", expected)
                                            : kztest::runKzdecode({mInput, "-q", "-o", expected});
        ASSERT_EQ(reference.exitCode, 0) << reference.err;
        const CommandResult written = run(c.script, c.out, got);
        EXPECT_EQ(written.exitCode, 0) << written.err;
        EXPECT_TRUE(contentOf(got) == contentOf(expected)) << contentOf(got).size() << " bytes";
    }
    const CommandResult closed =
        run(R"(o=$1 w=$2; shift 2; "$@" -q -o "$w" 9>&-)", "/dev/fd/9", got);
    EXPECT_EQ(closed.exitCode, 1);
    EXPECT_EQ(closed.err, "kzdecode: cannot create /dev/fd/9: Bad file descriptor\n");
}

// kzdecode running with its stdout on a pipe the test reads, its stderr in
// a file.
class RunningKzdecode {
public:
    RunningKzdecode(const std::vector<std::string>& args, const std::string& errFile) {
        int fds[2];
        if (pipe(fds) != 0) return;
        mPid = kzdecode_test::startKzdecode(args, errFile, [&] {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
        });
        close(fds[1]);
        mOut = fds[0];
    }

    ~RunningKzdecode() {
        if (mOut >= 0) close(mOut);
        if (mPid > 0 && !mReaped) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
    }

    bool started() const { return mPid > 0 && mOut >= 0; }

    // Reads up to and including the first line end.
    std::string firstLine() {
        std::string line;
        char c;
        while (::read(mOut, &c, 1) == 1) {
            line += c;
            if (c == '\n') break;
        }
        return line;
    }

    void signal(int number) { kill(mPid, number); }
    void closeOutput() {
        close(mOut);
        mOut = -1;
    }

    // Reads `count` bytes, fewer at the end.
    std::string read(size_t count) {
        std::string bytes(count, '\0');
        size_t done = 0;
        ssize_t got;
        while (done < count && (got = ::read(mOut, &bytes[done], count - done)) > 0) done += got;
        bytes.resize(done);
        return bytes;
    }

    // Drains stdout (into *rest when given), then waits: the exit status,
    // 128 + n after signal n.
    int finish(std::string* rest = nullptr) {
        char buffer[4096];
        ssize_t got;
        while (mOut >= 0 && (got = ::read(mOut, buffer, sizeof(buffer))) > 0) {
            if (rest) rest->append(buffer, got);
        }
        int status = 0;
        waitpid(mPid, &status, 0);
        mReaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t mPid = -1;
    int mOut = -1;
    bool mReaped = false;
};

// Long enough that its trace or its audio overfills a pipe: kzdecode cannot
// finish before a signal comes.
std::string longInput(const TempDir& dir, std::string* error) {
    return kzdecode_test::makeWithFfmpeg(
        dir, "long.wav", {"-f", "lavfi", "-i", "sine=d=1500:r=8000", "-c:a", "pcm_u8"}, error);
}

struct SignalCase {
    const char* name;
    int signal;  // 0: the test closes the pipe kzdecode writes its trace to
    int exitCode;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class KzdecodeInterrupted : public testing::TestWithParam<SignalCase> {};

TEST_P(KzdecodeInterrupted, LeavesACompleteFileOfWhatWasDecoded) {
    KZ_SKIP_WITHOUT_TOOL("ffmpeg");
    TempDir dir;
    std::string error;
    const std::string input = longInput(dir, &error);
    ASSERT_FALSE(input.empty()) << error;
    const std::string output = dir.file("out.wav");
    RunningKzdecode running({input, "-o", output, "--trace", "-q"}, dir.file("err.txt"));
    ASSERT_TRUE(running.started());
    EXPECT_EQ(running.firstLine(), "0 0 4096\n");
    if (GetParam().signal == 0) {
        running.closeOutput();
    } else {
        running.signal(GetParam().signal);
    }
    EXPECT_EQ(running.finish(), GetParam().exitCode);

    const std::string err = contentOf(dir.file("err.txt"));
    EXPECT_EQ(err.rfind(std::string("kzdecode: interrupted by ") + GetParam().name + " after ", 0),
              0u)
        << err;
    EXPECT_NE(err.find("; " + output + " holds it\n"), std::string::npos) << err;
    kztest::WavData wav;
    ASSERT_TRUE(kztest::readWav16(output, &wav, &error)) << error;
    EXPECT_EQ(wav.sampleRate, 8000);
    ASSERT_GT(wav.samples.size(), 0u);
    EXPECT_LT(wav.samples.size(), 1500u * 8000);
    std::vector<int16_t> reference;
    ASSERT_TRUE(kztest::ffmpegDecode(input, {}, &reference, &error)) << error;
    reference.resize(wav.samples.size());
    EXPECT_EQ(wav.samples, reference) << "the file holds the track's first samples";
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"err.txt", "long.wav", "out.wav"}));
}

const SignalCase kSignals[] = {
    {"SIGINT", SIGINT, 130}, {"SIGTERM", SIGTERM, 143}, {"SIGPIPE", 0, 141},
    {"SIGHUP", SIGHUP, 129}, {"SIGUSR1", SIGUSR1, 138},
};

INSTANTIATE_TEST_SUITE_P(Kzdecode, KzdecodeInterrupted, testing::ValuesIn(kSignals),
                         [](const testing::TestParamInfo<SignalCase>& info) {
                             return std::string(info.param.name);
                         });

// With the audio on standard output, a signal ends the stream whole: what
// was decoded reaches the reader, header first.
TEST(KzdecodeInterruptedStream, EndsTheStreamWithWhatWasDecoded) {
    KZ_SKIP_WITHOUT_TOOL("ffmpeg");
    TempDir dir;
    std::string error;
    const std::string input = longInput(dir, &error);
    ASSERT_FALSE(input.empty()) << error;
    RunningKzdecode running({input, "-o", "-", "-q"}, dir.file("err.txt"));
    ASSERT_TRUE(running.started());
    std::string stream = running.read(1 << 16);
    ASSERT_EQ(stream.size(), 1u << 16);
    running.signal(SIGINT);
    EXPECT_EQ(running.finish(&stream), 130);

    const std::string err = contentOf(dir.file("err.txt"));
    EXPECT_EQ(err.rfind("kzdecode: interrupted by SIGINT after ", 0), 0u) << err;
    EXPECT_EQ(err.find("holds it"), std::string::npos) << err;
    ASSERT_EQ(stream.compare(36, 4, "data"), 0);
    const std::string copy = dir.file("copy.wav");
    writeFile(copy, stream);
    std::vector<int16_t> decoded;
    ASSERT_TRUE(kztest::ffmpegDecode(copy, {}, &decoded, &error)) << error;
    EXPECT_EQ(decoded.size() * 2, stream.size() - 44) << "whole samples, none lost";
    EXPECT_LT(decoded.size(), 1500u * 8000);
    std::vector<int16_t> reference;
    ASSERT_TRUE(kztest::ffmpegDecode(input, {}, &reference, &error)) << error;
    reference.resize(decoded.size());
    EXPECT_EQ(decoded, reference) << "the stream holds the track's first samples";
}

}  // namespace
