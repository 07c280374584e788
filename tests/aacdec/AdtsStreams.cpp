/*
 * Makes AAC fixtures with ffmpeg, cuts ADTS files into the raw units and configuration a decoder
 * takes, and gets reference samples from ffmpeg and faad to compare with. A fixture starts at
 * encodeAac, whose path then goes to splitAdts for the decoder's input and to referencePcm or
 * faadPcm for the expected output. When a command fails, the result is empty and its error text is
 * dropped, so callers must check for emptiness before they compare.
 */
#include "AdtsStreams.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "EndToEnd.h"

namespace kztest {

namespace {

// A tone per channel with a little noise, so that every tool of the coder
// has something to do.
const char* kSignal =
    "aevalsrc=0.4*sin(2*PI*440*t)+0.05*(random(0)-0.5)|0.3*sin(2*PI*660*t)+0.2*sin(2*PI*5000*t)"
    "|0.3*sin(2*PI*330*t)|0.1*sin(2*PI*60*t)|0.2*sin(2*PI*880*t)|0.2*sin(2*PI*1200*t)"
    "|0.2*sin(2*PI*250*t)|0.2*sin(2*PI*3000*t):s=48000";

// Made on first use and shared by the encodes of the whole binary, so a returned path stays usable
// after the test that asked for it.
const TempDir& fixtures() {
    static const TempDir dir;
    return dir;
}

}  // namespace

std::string encodeAac(const std::string& fileName, double seconds, const std::string& options) {
    std::vector<std::string> argv = {"ffmpeg",
                                     "-nostdin",
                                     "-v",
                                     "error",
                                     "-y",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     kSignal,
                                     "-t",
                                     std::to_string(seconds),
                                     "-c:a",
                                     "aac",
                                     "-aac_pns",
                                     "0"};
    // ffmpeg applies output options to the file named after them, so these words go behind the
    // input and before the path. Splitting at whitespace knows no quotes: an option value cannot
    // contain a space.
    std::istringstream words(options);
    for (std::string word; words >> word;) argv.push_back(word);
    const std::string path = fixtures().file(fileName);
    argv.push_back(path);
    std::string error;
    return makeFixture(argv, &error) ? path : "";
}

std::vector<uint8_t> readFile(const std::string& path) {
    // A file that cannot be opened gives an iterator already at its end, hence an empty vector.
    std::ifstream in(path, std::ios::binary);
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
        // Size bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, so the first frame is looked for at 267. A
        // tag reaching past the end of the file leaves no units.
        pos = 10 + ((bytes[6] & 0x7F) << 21 | (bytes[7] & 0x7F) << 14 | (bytes[8] & 0x7F) << 7 |
                    (bytes[9] & 0x7F));
    }
    // Seven bytes are the shortest ADTS header; the check keeps the reads of h[0] to h[5] inside
    // the file.
    while (pos + 7 <= bytes.size()) {
        const uint8_t* h = &bytes[pos];
        if (h[0] != 0xFF || (h[1] & 0xF0) != 0xF0) return {};
        // The bit says that protection is absent, so 0 means a two-byte CRC follows the seven
        // header bytes.
        const bool crc = (h[1] & 0x01) == 0;
        const int profile = h[2] >> 6;
        const int rateIndex = (h[2] >> 2) & 0x0F;
        const int channels = ((h[2] & 0x01) << 2) | (h[3] >> 6);
        // Thirteen bits spread over three bytes, counting the header as well as the payload. With
        // h[3] = 0x80, h[4] = 0x2E and h[5] = 0x7F the channels are 2 and the length is 0x2E * 8 +
        // 3 = 371.
        const size_t frameLength = ((h[3] & 0x03) << 11) | (h[4] << 3) | (h[5] >> 5);
        const size_t header = crc ? 9 : 7;
        // A length below the header size would turn the unit's range around, and a length of 0
        // would keep pos in place forever. Rate indices above 11 have no entry in kRates.
        if (frameLength < header || pos + frameLength > bytes.size() || rateIndex > 11) break;
        if (out.config.empty()) {
            const int objectType = profile + 1;
            // Five bits of object type, four of rate index, four of channel configuration, then
            // three zero bits. ADTS stores the object type less one: LC at 44100 Hz in stereo has
            // profile 1, index 4 and channels 2, which gives 0x12 0x10.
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

std::vector<int16_t> referencePcm(const std::string& path,
                                  const std::vector<std::string>& inputArgs) {
    std::vector<int16_t> samples;
    std::string error;
    // Samples delivered before a failure are dropped, so a partial decode cannot pass for a
    // reference.
    if (!ffmpegDecode(path, inputArgs, &samples, &error)) samples.clear();
    return samples;
}

std::vector<int16_t> faadPcm(const std::string& path) {
    std::vector<int16_t> samples;
    std::string error;
    if (!referenceDecode({"faad", "-q", "-f", "2", "-w", path}, &samples, &error)) samples.clear();
    return samples;
}

// Built from the inside out, because each descriptor's length byte covers those nested in it. A
// 2-byte config gives a 4-byte decoderSpecific, a decoderConfig of length 17 and an outer length
// of 25, 27 bytes in all. The lengths are written as single bytes, whose top bit would announce a
// further length byte, so the config must not exceed 104 bytes.
std::vector<uint8_t> esdsAround(const std::vector<uint8_t>& config) {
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
    // The operands are promoted to int, so even 32767 against -32768 gives 65535 without wrapping.
    // A count of 0 gives 0.
    for (size_t i = 0; i < count; ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

}  // namespace kztest
