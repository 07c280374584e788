// Which of libavformat's and libavcodec's own lines reach stderr at each
// verbosity: the host says what went wrong itself, so by default only a line
// that calls itself fatal gets through.

#include <gtest/gtest.h>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <string>

#include "EndToEnd.h"
#include "FileBytes.h"
#include "TrackExtractor.h"

namespace {

using kzhost::TrackExtractor;

// What av_log writes to stderr for one line of `level`.
std::string stderrOf(int level) {
    kztest::TempDir dir;
    const std::string path = dir.file("stderr");
    fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    FILE* sink = fopen(path.c_str(), "w");
    dup2(fileno(sink), STDERR_FILENO);
    av_log(nullptr, level, "a libav line\n");
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    fclose(sink);
    const kzhost_test::Bytes bytes = kzhost_test::fileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

struct Row {
    int verbosity;
    int level;
    bool shown;
};

TEST(LibavLogFilter, EachVerbosityLetsThroughItsLevelsOnly) {
    // libavcodec's AAC decoder writes some of its warnings with a colour in
    // the level's upper bits and nothing below them.
    const int tintedWarning = AV_LOG_C(4);
    const Row rows[] = {
        {0, AV_LOG_FATAL, true},   {0, AV_LOG_ERROR, false}, {0, AV_LOG_WARNING, false},
        {0, tintedWarning, false}, {1, AV_LOG_ERROR, true},  {1, AV_LOG_WARNING, true},
        {1, tintedWarning, true},  {1, AV_LOG_INFO, false},  {2, AV_LOG_VERBOSE, true},
        {2, AV_LOG_DEBUG, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("verbosity " + std::to_string(row.verbosity) + ", level " +
                     std::to_string(row.level));
        TrackExtractor::setDemuxerVerbosity(row.verbosity);
        const std::string written = stderrOf(row.level);
        EXPECT_EQ(written.find("a libav line") != std::string::npos, row.shown) << written;
    }
    TrackExtractor::setDemuxerVerbosity(0);
}

}  // namespace
