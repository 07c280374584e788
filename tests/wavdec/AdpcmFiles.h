#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TestBytes.h"
#include "framework/Errors.h"

namespace kztest {

// A WAVE file split into what a track source serves: the 20-byte format
// record and the data chunk's payload.
struct WavFile {
    Bytes head;  // every byte before the payload, the data chunk header included
    Bytes info;
    Bytes payload;
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t blockAlign = 0;
};

bool readWavFile(const std::string& path, WavFile* file);
// Writes `file` with its payload cut to `payloadBytes`, sizes patched.
bool writeTruncated(const WavFile& file, size_t payloadBytes, const std::string& path);

// A fresh folder for the files one test makes.
std::string makeTempDir();
// Runs a shell command quietly; true when it exits 0.
bool runQuietly(const std::string& command);

// sox's decode of the file as 16-bit samples; a mono IMA ADPCM file is
// widened to two equal channels, as the decoder outputs it.
bool soxReference(const std::string& path, const WavFile& file, std::vector<int16_t>* samples);

struct FileDecode {
    std::vector<int16_t> samples;
    int32_t channels = 0;
    android::status_t end = android::OK;  // the status that ended the reads
};

// Decodes the payload through the factory's WAV decoder, served in source
// buffers of `bufferBytes` bytes (the whole payload when 0), with the format
// record in the track format or as the first buffer.
FileDecode decodeThroughFactory(const WavFile& file, size_t bufferBytes, bool inBand);

// Decodes the file with build/kzdecode; false when it fails.
bool decodeWithKzdecode(const std::string& path, const std::string& dir,
                        std::vector<int16_t>* samples, int32_t* channels);

}  // namespace kztest
