#pragma once

// Input files a kzdecode suite makes once, named by keys ("TWO", "M4A")
// that stand for their paths in a test's arguments and expected messages.

#include <map>
#include <string>
#include <vector>

#include "EndToEnd.h"

namespace kzdecode_test {

struct MadeFiles {
    kztest::TempDir dir;
    std::map<std::string, std::string> paths;
    std::string error;  // why making one failed; empty when all were made

    // The arguments with every key replaced by its path.
    std::vector<std::string> resolve(const std::vector<std::string>& args) const;
    // The text with every "{KEY}" replaced by its path.
    std::string resolve(std::string text) const;
};

// A suite whose files are made once, by Derived::makeFiles, and whose tests
// skip without ffmpeg.
template <typename Derived>
class MadeFilesSuite : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!kztest::haveTool("ffmpeg")) return;
        sFiles = new MadeFiles;
        Derived::makeFiles(*sFiles);
    }
    static void TearDownTestSuite() {
        delete sFiles;
        sFiles = nullptr;
    }
    void SetUp() override {
        KZ_SKIP_WITHOUT_TOOL("ffmpeg");
        ASSERT_EQ(sFiles->error, "");
    }

    static MadeFiles* sFiles;
};

template <typename Derived>
MadeFiles* MadeFilesSuite<Derived>::sFiles = nullptr;

#if defined(KZ_BUILD_DIR)
// Decodes with `args` into DIR/NAME.wav, the options first so that the
// arguments may end them; the file's format and samples. A failed run or
// an unreadable file fails the current test.
inline kztest::WavData decodeToWav(const kztest::TempDir& dir, const std::string& name,
                                   std::vector<std::string> args) {
    const std::string out = dir.file(name + ".wav");
    args.insert(args.begin(), {"-q", "-o", out});
    const kztest::CommandResult run = kztest::runKzdecode(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    kztest::WavData wav;
    std::string error;
    EXPECT_TRUE(kztest::readWav16(out, &wav, &error)) << error;
    return wav;
}
#endif

}  // namespace kzdecode_test
