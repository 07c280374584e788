/*
 * Makes AAC test material with the ffmpeg command line tool and takes files apart for the tests. A
 * typical path encodes the built-in signal to a file, cuts it into raw access units with a
 * configuration derived from the framing, and decodes the same file with ffmpeg as a reference.
 * Failures are reported as empty results or false, not as exceptions or test failures, so callers
 * check for them and can skip. The files live in the test's temporary folder.
 */
#include "AdtsStreams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace kztest {

namespace {

// A tone per channel with a little noise, so that every tool of the coder
// has something to do.
const char* kSignal =
    "aevalsrc='0.4*sin(2*PI*440*t)+0.05*(random(0)-0.5)|0.3*sin(2*PI*660*t)+0.2*sin(2*PI*5000*t)"
    "|0.3*sin(2*PI*330*t)|0.1*sin(2*PI*60*t)|0.2*sin(2*PI*880*t)|0.2*sin(2*PI*1200*t)"
    "|0.2*sin(2*PI*250*t)|0.2*sin(2*PI*3000*t)':s=48000";

}  // namespace

bool runCommand(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string encodeAac(const std::string& fileName, double seconds, const std::string& options) {
    const std::string path = testing::TempDir() + "kz_aac_" + fileName;
    // The filter graph contains single quotes and pipes of its own, so it stands in double quotes
    // for the shell, while the path takes single ones. The signal has eight channels; `options`
    // can ask for fewer.
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i \"" +
                                std::string(kSignal) + "\" -t " + std::to_string(seconds) +
                                " -c:a aac -aac_pns 0 " + options + " '" + path + "'";
    return runCommand(command) ? path : "";
}

std::string encodeAdts(const std::string& name, int seconds, const std::string& options) {
    return encodeAac(name + ".aac", seconds, options);
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty vector, the same as an empty file.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

AacUnits splitAdts(const std::string& path) {
    AacUnits out;
    const std::vector<uint8_t> bytes = readFile(path);
    static const int32_t kRates[] = {96000, 88200, 64000, 48000, 44100, 32000,
                                     24000, 22050, 16000, 12000, 11025, 8000};
    size_t pos = 0;
    // An ID3v2 tag may stand before the first frame: a 10-byte header whose
    // size is four 7-bit bytes.
    if (bytes.size() >= 10 && bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3') {
        // The size does not count the tag's own header: size bytes 0, 0, 2, 1 give 2 * 128 + 1 =
        // 257, so the first frame is looked for at 267.
        pos = 10 + ((bytes[6] & 0x7F) << 21 | (bytes[7] & 0x7F) << 14 | (bytes[8] & 0x7F) << 7 |
                    (bytes[9] & 0x7F));
    }
    while (pos + 7 <= bytes.size()) {
        const uint8_t* h = &bytes[pos];
        // Lost sync discards the units found so far, while a cut-off last frame below only ends
        // the loop and keeps them.
        if (h[0] != 0xFF || (h[1] & 0xF0) != 0xF0) return {};
        const bool crc = (h[1] & 0x01) == 0;
        const int profile = h[2] >> 6;
        const int rateIndex = (h[2] >> 2) & 0x0F;
        const int channels = ((h[2] & 0x01) << 2) | (h[3] >> 6);
        // The 13-bit length counts the header too. Low bits 0 in h[3], 0x2E in h[4] and 7 in the
        // top of h[5] give 46 * 8 + 7 = 375 bytes, of which 368 are payload when there is no CRC.
        const size_t frameLength = ((h[3] & 0x03) << 11) | (h[4] << 3) | (h[5] >> 5);
        const size_t header = crc ? 9 : 7;
        // A length below the header size would make the range below run backwards, and zero would
        // never advance. The rate index must stay within the twelve entries of the table.
        if (frameLength < header || pos + frameLength > bytes.size() || rateIndex > 11) break;
        if (out.config.empty()) {
            // Profile 1, rate index 4 and 2 channels give object type 2 and the bytes 0x12, 0x10.
            // The rate index straddles the two bytes: its upper three bits end the first and its
            // lowest bit starts the second.
            const int objectType = profile + 1;
            out.config = {static_cast<uint8_t>((objectType << 3) | (rateIndex >> 1)),
                          static_cast<uint8_t>(((rateIndex & 1) << 7) | (channels << 3))};
            out.sampleRate = kRates[rateIndex];
            out.channels = channels;
        }
        out.units.emplace_back(bytes.begin() + pos + header, bytes.begin() + pos + frameLength);
        pos += frameLength;
    }
    return out;
}

std::vector<int16_t> ffmpegDecode(const std::string& path, const std::string& inputOptions) {
    const std::string pcm = path + ".ffmpeg.s16";
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + inputOptions +
                                " -i '" + path + "' -f s16le '" + pcm + "'";
    if (!runCommand(command)) return {};
    const std::vector<uint8_t> bytes = readFile(pcm);
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        // Joining the bytes by hand reads the little-endian file alike on any host: 0xFE, 0xFF
        // becomes -2.
        samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    std::remove(pcm.c_str());
    return samples;
}

// Walks the RIFF chunks until it meets the samples. The format chunk has to come before them,
// because reading stops at the data chunk; without it, a freshly made WavFile still has 0 channels
// and the result is false.
bool readWav(const std::string& path, WavFile* wav) {
    const std::vector<uint8_t> bytes = readFile(path);
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                     bytes[at + 3] << 24);
    };
    if (bytes.size() < 12 || memcmp(bytes.data(), "RIFF", 4) != 0) return false;
    size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        const uint32_t size = u32(pos + 4);
        const size_t body = pos + 8;
        if (memcmp(&bytes[pos], "fmt ", 4) == 0 && body + 16 <= bytes.size()) {
            wav->channels = bytes[body + 2] | bytes[body + 3] << 8;
            wav->sampleRate = static_cast<int>(u32(body + 4));
        } else if (memcmp(&bytes[pos], "data", 4) == 0) {
            // A data size larger than what the file holds is cut to the bytes present.
            const size_t length = std::min<size_t>(size, bytes.size() - body);
            wav->samples.resize(length / 2);
            memcpy(wav->samples.data(), &bytes[body], wav->samples.size() * 2);
            return wav->channels > 0;
        }
        // Chunks start at even offsets, so a chunk of 5 bytes is followed by one padding byte.
        pos = body + size + (size & 1);
    }
    return false;
}

std::vector<uint8_t> esdsAround(const std::vector<uint8_t>& config) {
    // Each descriptor's length is one byte, so the tree is built from the inside out. A 2-byte
    // configuration gives inner lengths 2 and 17 and an outer length of 3 + 19 + 3 = 25. The outer
    // length is 23 plus the configuration size, and stays in the one-byte form (at most 127) up to
    // 104 bytes.
    const uint8_t n = static_cast<uint8_t>(config.size());
    std::vector<uint8_t> decoderSpecific = {0x05, n};
    decoderSpecific.insert(decoderSpecific.end(), config.begin(), config.end());
    // objectTypeIndication 0x40 (MPEG-4 audio), stream type 5 (audio),
    // buffer size, max and average bit rates.
    std::vector<uint8_t> decoderConfig = {0x04, static_cast<uint8_t>(13 + decoderSpecific.size()),
                                          0x40, 0x15,
                                          0,    0,
                                          0,    0,
                                          0,    0,
                                          0,    0,
                                          0,    0,
                                          0};
    decoderConfig.insert(decoderConfig.end(), decoderSpecific.begin(), decoderSpecific.end());
    const std::vector<uint8_t> slConfig = {0x06, 0x01, 0x02};
    std::vector<uint8_t> es = {0x03, static_cast<uint8_t>(3 + decoderConfig.size() + 3), 0, 1, 0};
    es.insert(es.end(), decoderConfig.begin(), decoderConfig.end());
    es.insert(es.end(), slConfig.begin(), slConfig.end());
    return es;
}

int maxDifference(const int16_t* a, const int16_t* b, size_t count) {
    int worst = 0;
    // The subtraction is done in int, so even -32768 against 32767 gives 65535 without wrapping.
    for (size_t i = 0; i < count; ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

}  // namespace kztest
