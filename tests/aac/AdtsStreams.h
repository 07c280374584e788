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

// Runs a shell command; true when it exited with 0.
bool runCommand(const std::string& command);

// Encodes a test signal with ffmpeg's AAC encoder into a file of the test's
// temporary folder and returns its path ("" when ffmpeg failed). `options`
// are ffmpeg output options (rate, channels, profile, bit rate); noise
// substitution is always off, since it is random per decoder. The file
// name's extension picks the container: "aac" for ADTS, "m4a" for MP4.
std::string encodeAac(const std::string& fileName, double seconds, const std::string& options);
std::string encodeAdts(const std::string& name, int seconds, const std::string& options);

// A 16-bit PCM WAV file as kzdecode writes it.
struct WavFile {
    int channels = 0;
    int sampleRate = 0;
    std::vector<int16_t> samples;
};
bool readWav(const std::string& path, WavFile* wav);

// Cuts an ADTS file into raw access units; the configuration is built from
// the first header. Empty on a read or framing error.
AacUnits splitAdts(const std::string& path);

// Decodes a file with ffmpeg to interleaved 16-bit PCM; `inputOptions` go
// before the input (-ignore_editlist 1 keeps an MP4's priming).
std::vector<int16_t> ffmpegDecode(const std::string& path, const std::string& inputOptions = "");

// Reads a whole file.
std::vector<uint8_t> readFile(const std::string& path);

// An ES_Descriptor around an AudioSpecificConfig, as an MP4 track carries it.
std::vector<uint8_t> esdsAround(const std::vector<uint8_t>& config);

// Largest absolute difference over the common length.
int maxDifference(const int16_t* a, const int16_t* b, size_t count);

}  // namespace kztest
