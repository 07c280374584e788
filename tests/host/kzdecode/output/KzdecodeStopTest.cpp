// kzdecode and the signals it is sent while it waits: one signal ends a
// decode blocked on a silent pipe, on a FIFO's missing other end or on a
// reader that stops reading at once, with 128 + the signal and what was
// decoded kept (the reader that stopped keeps what it took); a signal the
// process inherited as ignored (nohup, a shell's background job) stays
// ignored.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "EndToEnd.h"
#include "FileBytes.h"
#include "KzdecodeFixtures.h"

namespace {

using kzhost_test::Bytes;
using kzhost_test::fileBytes;
using kztest::TempDir;

// Asks `done` every 10 ms for up to ten seconds.
bool until(const std::function<bool()>& done) {
    for (int i = 0; i < 1000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// kzdecode with its standard input on a pipe the test writes, its stderr in
// a file, optionally one signal ignored from the start, as nohup and a
// shell's background job leave it, and optionally its standard output on a
// descriptor of the test's.
class FedKzdecode {
public:
    FedKzdecode(const std::vector<std::string>& args, const std::string& errFile, int ignored = 0,
                int output = -1) {
        int fds[2];
        if (pipe(fds) != 0) return;
        mPid = kzdecode_test::startKzdecode(args, errFile, [&] {
            dup2(fds[0], STDIN_FILENO);
            if (output >= 0) dup2(output, STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            if (ignored != 0) ::signal(ignored, SIG_IGN);
        });
        close(fds[0]);
        // Writes that cannot go in wait in feed(), which gives up in time.
        fcntl(fds[1], F_SETFL, O_NONBLOCK);
        mInput = fds[1];
    }

    ~FedKzdecode() {
        closeInput();
        if (mPid > 0 && !mReaped) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
    }

    bool started() const { return mPid > 0 && mInput >= 0; }

    // Writes `size` bytes from `data` and waits until kzdecode has read them
    // all: it is then past its start-up, handlers set.
    // False when it stops reading or goes away first.
    bool feed(const uint8_t* data, size_t size) {
        size_t done = 0;
        const bool wrote = until([&] {
            const ssize_t count = write(mInput, data + done, size - done);
            if (count > 0) done += static_cast<size_t>(count);
            return done == size || (count < 0 && errno != EAGAIN);
        });
        if (!wrote || done < size) return false;
        return until([&] {
            int unread = 0;
            return ioctl(mInput, FIONREAD, &unread) == 0 && unread == 0;
        });
    }
    void closeInput() {
        if (mInput >= 0) close(mInput);
        mInput = -1;
    }
    void signal(int number) { kill(mPid, number); }

    // True once kzdecode holds `path` open: it waits on it.
    bool holdsOpen(const std::string& path) {
        const std::string fds = "/proc/" + std::to_string(mPid) + "/fd";
        return until([&] {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
                if (std::filesystem::read_symlink(entry.path(), error) == path) return true;
            }
            return false;
        });
    }

    // The exit status, once it came within ten seconds; "killed" and
    // "still running" otherwise (it is then killed).
    std::string exitStatus() {
        int status = 0;
        const bool ended = until([&] { return waitpid(mPid, &status, WNOHANG) == mPid; });
        if (!ended) return "still running";
        mReaped = true;
        if (!WIFEXITED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
        return std::to_string(WEXITSTATUS(status));
    }

private:
    pid_t mPid = -1;
    int mInput = -1;
    bool mReaped = false;
};

class KzdecodeStop : public testing::Test {
protected:
    void SetUp() override {
        KZ_SKIP_WITHOUT_TOOL("ffmpeg");
        std::string error;
        mSource = kzdecode_test::makeWithFfmpeg(
            mDir, "source.wav", {"-f", "lavfi", "-i", "sine=d=30:r=8000", "-c:a", "pcm_s16le"},
            &error);
        ASSERT_FALSE(mSource.empty()) << error;
        mBytes = fileBytes(mSource);
        ASSERT_TRUE(kztest::ffmpegDecode(mSource, {}, &mReference, &error)) << error;
        // A kzdecode that went away fails a feed, not the test program.
        mPreviousSigpipe = signal(SIGPIPE, SIG_IGN);
    }
    void TearDown() override { signal(SIGPIPE, mPreviousSigpipe); }

    std::string err() const { return kzhost_test::fileContent(mDir.file("err.txt")); }

    // The file holds the source's first samples, some but not all.
    void expectFirstSamples(const std::string& path) {
        kztest::WavData wav;
        std::string error;
        ASSERT_TRUE(kztest::readWav16(path, &wav, &error)) << error;
        ASSERT_GT(wav.samples.size(), 0u);
        ASSERT_LT(wav.samples.size(), mReference.size());
        EXPECT_TRUE(std::equal(wav.samples.begin(), wav.samples.end(), mReference.begin()));
    }

    TempDir mDir;
    std::string mSource;
    Bytes mBytes;
    std::vector<int16_t> mReference;
    sighandler_t mPreviousSigpipe = SIG_DFL;
};

// The producer stops part way and keeps the pipe open: the decode ends on
// the signal, not when the producer goes, and keeps what was decoded.
TEST_F(KzdecodeStop, OneSignalEndsADecodeWaitingOnASilentPipe) {
    const std::string output = mDir.file("out.wav");
    FedKzdecode run({"-", "-o", output, "-q"}, mDir.file("err.txt"));
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.feed(mBytes.data(), mBytes.size() * 3 / 5));
    // Time to decode what it read, a matter of milliseconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    run.signal(SIGINT);
    EXPECT_EQ(run.exitStatus(), "130") << err();
    EXPECT_EQ(err().rfind("kzdecode: interrupted by SIGINT after ", 0), 0u) << err();
    EXPECT_NE(err().find("; " + output + " holds it\n"), std::string::npos) << err();
    expectFirstSamples(output);
}

// Waits before any audio: for the rest of a header on a pipe, for a FIFO's
// writer, for a FIFO's reader (single and batch). The signal ends each with
// 128 + the signal and makes no file.
TEST_F(KzdecodeStop, OneSignalEndsAWaitBeforeAnyAudio) {
    const std::string input = mDir.file("in.fifo");
    const std::string output = mDir.file("out.fifo");
    ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(output.c_str(), 0600), 0);
    const std::string outDir = mDir.file("batch");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // Brings kzdecode to its wait.
        std::function<bool(FedKzdecode&)> reachWait;
        int signal;
        const char* exitStatus;
    };
    const Bytes header(mBytes.begin(), mBytes.begin() + 4);
    const Case cases[] = {
        {"a header cut short on a pipe",
         {"-", "-o", mDir.file("out.wav")},
         [&](FedKzdecode& run) { return run.feed(header.data(), header.size()); },
         SIGINT,
         "130"},
        {"an input FIFO with no writer",
         {input, "-o", mDir.file("out.wav")},
         [&](FedKzdecode& run) { return run.holdsOpen(input); },
         SIGTERM,
         "143"},
        {"an output FIFO with no reader",
         {mSource, "-o", output},
         [&](FedKzdecode& run) {
             // The input open, the output's wait follows within milliseconds.
             const bool opened = run.holdsOpen(mSource);
             std::this_thread::sleep_for(std::chrono::milliseconds(300));
             return opened;
         },
         SIGTERM,
         "143"},
        {"a batch input FIFO with no writer",
         {input, "--out-dir", outDir},
         [&](FedKzdecode& run) { return run.holdsOpen(input); },
         SIGINT,
         "130"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FedKzdecode run(c.args, mDir.file("err.txt"));
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(c.reachWait(run));
        run.signal(c.signal);
        EXPECT_EQ(run.exitStatus(), c.exitStatus) << err();
        EXPECT_NE(err().find("interrupted by SIG"), std::string::npos) << err();
        EXPECT_FALSE(std::filesystem::exists(mDir.file("out.wav")));
        if (std::filesystem::exists(outDir)) {
            EXPECT_TRUE(std::filesystem::is_empty(outDir));
        }
    }
}

// A pipe or FIFO the test holds open without reading from it, and probes
// for room through a writing end of its own.
class HeldPipe {
public:
    ~HeldPipe() {
        for (int fd : {mReadEnd, mWriteEnd}) {
            if (fd >= 0) close(fd);
        }
    }
    // A pipe; kzdecode gets writeEnd() as a shell gives it, blocking.
    bool open() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        mReadEnd = fds[0];
        mWriteEnd = fds[1];
        return fcntl(mReadEnd, F_SETFL, O_NONBLOCK) == 0;
    }
    // The FIFO at `path`, with its reader there before kzdecode opens it.
    bool openFifo(const std::string& path) {
        mReadEnd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        mWriteEnd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return mReadEnd >= 0 && mWriteEnd >= 0;
    }
    int writeEnd() const { return mWriteEnd; }
    // True while nothing more fits: a writer waits for room.
    bool full() const {
        struct pollfd room = {mWriteEnd, POLLOUT, 0};
        return poll(&room, 1, 0) == 0;
    }
    // Everything written so far.
    Bytes held() const {
        Bytes bytes;
        uint8_t buffer[65536];
        ssize_t got;
        while ((got = read(mReadEnd, buffer, sizeof(buffer))) > 0) {
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
        return bytes;
    }

private:
    int mReadEnd = -1;
    int mWriteEnd = -1;
};

// A reader that holds its end but stops reading (of standard output, of a
// FIFO as OUT) holds kzdecode's writes: one signal ends the run all the
// same, with 128 + the signal, whether the decode has ended and waits for
// its last writes (a track shorter than kzdecode's blocks) or waits part
// way for a block (a longer one). The reader keeps the stream's first
// bytes: the header, then the track's first samples.
TEST_F(KzdecodeStop, OneSignalEndsARunWhoseReaderStopsReading) {
    std::string error;
    const std::string longer = kzdecode_test::makeWithFfmpeg(
        mDir, "long.wav",
        {"-f", "lavfi", "-i", "sine=d=40:r=48000", "-ac", "2", "-c:a", "pcm_s16le"}, &error);
    ASSERT_FALSE(longer.empty()) << error;
    kztest::WavData longWav;
    ASSERT_TRUE(kztest::readWav16(longer, &longWav, &error)) << error;
    const std::string fifo = mDir.file("out.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string input;
        const std::vector<int16_t>* samples;
        bool toFifo;
        int signal;
        const char* signalName;
        const char* exitStatus;
    };
    const Case cases[] = {
        {"standard output, a short track", mSource, &mReference, false, SIGINT, "SIGINT", "130"},
        {"standard output, a long track", longer, &longWav.samples, false, SIGTERM, "SIGTERM",
         "143"},
        {"a FIFO as OUT", longer, &longWav.samples, true, SIGINT, "SIGINT", "130"},
    };
    constexpr size_t kStreamHeaderBytes = 44;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldPipe pipe;
        ASSERT_TRUE(c.toFifo ? pipe.openFifo(fifo) : pipe.open()) << strerror(errno);
        FedKzdecode run({c.input, "-o", c.toFifo ? fifo : "-", "-q"}, mDir.file("err.txt"), 0,
                        c.toFifo ? -1 : pipe.writeEnd());
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(until([&] { return pipe.full(); }));
        run.signal(c.signal);
        EXPECT_EQ(run.exitStatus(), c.exitStatus) << err();
        EXPECT_EQ(err(), std::string("kzdecode: interrupted by ") + c.signalName +
                             " while waiting for the reader of " +
                             (c.toFifo ? fifo : "standard output") + " to take the audio\n");
        const Bytes held = pipe.held();
        ASSERT_GT(held.size(), kStreamHeaderBytes);
        EXPECT_EQ(std::string(held.begin(), held.begin() + 4), "RIFF");
        std::vector<int16_t> samples((held.size() - kStreamHeaderBytes) / 2);
        ASSERT_LT(samples.size(), c.samples->size());
        memcpy(samples.data(), held.data() + kStreamHeaderBytes, samples.size() * 2);
        EXPECT_TRUE(std::equal(samples.begin(), samples.end(), c.samples->begin()));
    }
}

// A signal ignored from the start changes nothing: the whole track decodes.
TEST_F(KzdecodeStop, ASignalInheritedAsIgnoredStaysIgnored) {
    const std::string output = mDir.file("out.wav");
    for (int ignored : {SIGHUP, SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(ignored));
        FedKzdecode run({"-", "-o", output, "-q"}, mDir.file("err.txt"), ignored);
        ASSERT_TRUE(run.started());
        const size_t half = mBytes.size() / 2;
        ASSERT_TRUE(run.feed(mBytes.data(), half));
        run.signal(ignored);
        ASSERT_TRUE(run.feed(mBytes.data() + half, mBytes.size() - half));
        run.closeInput();
        EXPECT_EQ(run.exitStatus(), "0") << err();
        EXPECT_EQ(err(), "");
        kztest::WavData wav;
        std::string error;
        ASSERT_TRUE(kztest::readWav16(output, &wav, &error)) << error;
        EXPECT_EQ(wav.samples, mReference);
    }
}

}  // namespace
