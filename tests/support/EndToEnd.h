#pragma once

// Support for tests that run the built programs and independent tools on
// real files.
//
//   CommandResult r = runCommand({"ffmpeg", "-version"});
//   CommandResult d = runKzdecode({in, "-o", out});          // build/kzdecode
//   WavData wav; readWav16(out, &wav, &error);               // format + samples
//   std::vector<int16_t> ref; ffmpegDecode(in, {}, &ref, &error);  // ffmpeg -i IN -f s16le -
//   std::vector<TraceLine> t = parseTrace(runKzdecode({in, "--trace"}).out);
//   SampleComparison c = compareSamples(ref, wav.samples);   // max |diff|, counts
//   TempDir dir; makeFixture({"ffmpeg", ..., dir.file("x.wav")});
//   KZ_SKIP_WITHOUT_TOOL("sox"); KZ_SKIP_WITHOUT_CORPUS("pcm-wav-odd");
//
// Paths to products and the corpus come from the KZ_BUILD_DIR and
// KZ_CORPUS_DIR definitions every kz_add_gtest binary has.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "TargetProcess.h"

namespace kztest {

struct CommandResult {
    int exitCode = -1;  // the exit status; 128 + n when killed by signal n
    std::string out;    // all of stdout (binary safe)
    std::string err;    // all of stderr
    bool started = false;
};

// Runs argv[0] (looked up in PATH) with the arguments, stdin from /dev/null,
// and captures both output streams whole.
CommandResult runCommand(const std::vector<std::string>& argv);

// True when `tool` runs from PATH.
bool haveTool(const std::string& tool);

bool isDirectory(const std::string& path);

#if defined(KZ_BUILD_DIR) && defined(KZ_CORPUS_DIR)
// The folder of the built products, and the corpus folder.
inline std::string buildDir() { return KZ_BUILD_DIR; }
inline std::string corpusDir() { return KZ_CORPUS_DIR; }
inline std::string corpusPath(const std::string& relative) { return corpusDir() + "/" + relative; }
inline bool haveCorpus(const std::string& folder) { return isDirectory(corpusPath(folder)); }

// Runs build/kzdecode with the arguments (through the emulator in a cross
// build).
inline CommandResult runKzdecode(const std::vector<std::string>& args) {
    std::vector<std::string> argv = targetCommand(buildDir() + "/kzdecode");
    argv.insert(argv.end(), args.begin(), args.end());
    return runCommand(argv);
}
#endif

// A WAV file's format and its samples as 16-bit values (PCM files with 16
// bits per sample only, plain or WAVE_FORMAT_EXTENSIBLE; anything else
// fails with a reason).
struct WavData {
    int formatTag = 0;
    int subformatTag = 0;      // extensible only
    uint32_t channelMask = 0;  // extensible only
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    std::vector<int16_t> samples;  // interleaved
};
bool readWav16(const std::string& path, WavData* wav, std::string* error);

// Runs a reference decoder that writes raw little-endian 16-bit samples on
// stdout; false (with its stderr in *error) when it fails.
bool referenceDecode(const std::vector<std::string>& argv, std::vector<int16_t>* samples,
                     std::string* error);
// ffmpeg -v error [inputArgs] -i IN [outputArgs] -f s16le - : the usual
// reference (outputArgs such as {"-ac", "2"} shape its output).
bool ffmpegDecode(const std::string& input, const std::vector<std::string>& inputArgs,
                  std::vector<int16_t>* samples, std::string* error,
                  const std::vector<std::string>& outputArgs = {});

// One line of kzdecode --trace: "status time_us bytes" (time -1 and bytes 0
// when the read returned no buffer).
struct TraceLine {
    int status = 0;
    long long timeUs = 0;
    size_t bytes = 0;
};
std::vector<TraceLine> parseTrace(const std::string& out);

struct SampleComparison {
    size_t expectedCount = 0;
    size_t actualCount = 0;
    size_t compared = 0;          // min of the two counts
    size_t differing = 0;         // among the compared samples
    int maxAbsDiff = 0;           // among the compared samples
    size_t firstDiff = SIZE_MAX;  // index of the first differing sample
};
SampleComparison compareSamples(const std::vector<int16_t>& expected,
                                const std::vector<int16_t>& actual);
std::string describe(const SampleComparison& comparison);

// A fresh folder removed with its files when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return mPath; }
    std::string file(const std::string& name) const { return mPath + "/" + name; }

private:
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string mPath;
};

// Runs a fixture-making command (ffmpeg, sox); false with its stderr.
bool makeFixture(const std::vector<std::string>& argv, std::string* error);

}  // namespace kztest

// Skip the current test when a command-line tool or a corpus folder is
// missing, saying which.
#define KZ_SKIP_WITHOUT_TOOL(tool)                                                    \
    do {                                                                              \
        if (!::kztest::haveTool(tool)) GTEST_SKIP() << (tool) << " is not installed"; \
    } while (0)

#define KZ_SKIP_WITHOUT_CORPUS(folder)                                                        \
    do {                                                                                      \
        if (!::kztest::haveCorpus(folder))                                                    \
            GTEST_SKIP() << "corpus folder " << ::kztest::corpusPath(folder) << " is absent"; \
    } while (0)
