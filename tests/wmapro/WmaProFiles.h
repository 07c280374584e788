#pragma once

#include <string>

// Files for the host and end-to-end tests, made in a temporary folder.
namespace wmaprotest {

// The corpus WMA Pro stream, or "" when the corpus is absent.
std::string corpusStream();

// A temporary folder removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return mPath; }

private:
    std::string mPath;
};

// Runs a shell command; its exit status, and its standard output and error
// when asked for.
int run(const std::string& command, std::string* out = nullptr, std::string* err = nullptr);

// An ASF file with a small video stream (stream 1) beside the WMA Pro audio
// of `stream` (stream 2), the audio copied as it is. "" when ffmpeg cannot
// make it.
std::string withVideo(const std::string& stream, const TempDir& dir);

}  // namespace wmaprotest
