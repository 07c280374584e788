#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kztest {

// An AAC stream cut into raw access units, with its AudioSpecificConfig.
struct AacUnits {
    std::vector<uint8_t> config;
    std::vector<std::vector<uint8_t>> units;
    int32_t sampleRate = 0;  // core rate from the framing
    int32_t channels = 0;    // channelConfiguration from the framing
};

// Encodes a test signal with ffmpeg's AAC encoder into a file of a folder
// that lives as long as the test binary, and returns its path ("" when
// ffmpeg failed). `options` are ffmpeg output options (rate, channels,
// profile, bit rate), split at spaces; noise substitution is always off,
// since it is random per decoder. The extension of `fileName` picks the
// container: "aac" for ADTS, "m4a" for MP4.
std::string encodeAac(const std::string& fileName, double seconds, const std::string& options);

// Cuts an ADTS file into raw access units; the configuration is built from
// the first header. Empty on a read or framing error.
AacUnits splitAdts(const std::string& path);

// ffmpeg's decode of a file as interleaved 16-bit samples, empty when it
// fails; `inputArgs` go before the input (-ignore_editlist 1 keeps an MP4's
// priming).
std::vector<int16_t> referencePcm(const std::string& path,
                                  const std::vector<std::string>& inputArgs = {});

// The raw 16-bit output of the faad command for a file, empty when it fails.
std::vector<int16_t> faadPcm(const std::string& path);

std::vector<uint8_t> readFile(const std::string& path);

// An ES_Descriptor around an AudioSpecificConfig, as an MP4 track carries it.
std::vector<uint8_t> esdsAround(const std::vector<uint8_t>& config);

// Largest absolute difference over the first `count` samples.
int maxDifference(const int16_t* a, const int16_t* b, size_t count);

}  // namespace kztest
