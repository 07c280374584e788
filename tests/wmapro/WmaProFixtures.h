#pragma once

#include <string>

#include "EndToEnd.h"

// WMA Pro files for the host and end-to-end tests.
namespace wmaprotest {

// The corpus WMA Pro stream (44.1 kHz stereo, two payloads), relative to
// the corpus folder.
constexpr const char* kCorpusFolder = "wma-pro";
constexpr const char* kCorpusStream = "wma-pro/silence-2.wma";

// An ASF file in `dir` with a small video stream (stream 1) beside the WMA
// Pro audio of `stream` (stream 2), the audio copied as it is. "" with the
// reason in *error when ffmpeg cannot make it.
std::string withVideo(const std::string& stream, const kztest::TempDir& dir, std::string* error);

}  // namespace wmaprotest
