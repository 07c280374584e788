/*
 * Has ffmpeg join a generated test pattern to a stream's audio, and turns the outcome into a path
 * or an empty string.
 */
#include "WmaProFixtures.h"

namespace wmaprotest {

std::string withVideo(const std::string& stream, const kztest::TempDir& dir, std::string* error) {
    const std::string path = dir.file("with-video.asf");
    // Mapping 1:v first puts the video ahead of the audio; -t ends the otherwise endless pattern.
    const bool made =
        kztest::makeFixture({"ffmpeg", "-v",   "error", "-y",   "-i",
                             stream,   "-f",   "lavfi", "-i",   "testsrc=size=64x48:rate=10",
                             "-t",     "3.6",  "-map",  "1:v",  "-map",
                             "0:a",    "-c:a", "copy",  "-c:v", "msmpeg4v2",
                             path},
                            error);
    return made ? path : "";
}

}  // namespace wmaprotest
