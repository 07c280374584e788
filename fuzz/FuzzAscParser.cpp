// The AAC engine's AudioSpecificConfig parser on arbitrary bytes, then, for
// a configuration it accepts, the equivalent configuration built for the
// codec, in a buffer of the capacity the engine gives it.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "AscParser.h"
#include "CodecConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // First byte: the SBR flag, then a start bit of 0 to 127.
    const bool sbrAllowed = data[0] & 1;
    const int64_t startBit = data[0] >> 1;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    const int32_t length = static_cast<int32_t>(bytes.size());

    tAacStreamConfig config;
    int64_t stopBit = -1;
    const int32_t status =
        aacParseAudioSpecificConfig(bytes.data(), length, startBit, sbrAllowed, &config, &stopBit);
    if (stopBit < 0 || stopBit > static_cast<int64_t>(length) * 8) abort();
    if (status != 0) return 0;
    if (config.endBit > static_cast<int64_t>(length) * 8 || config.gaStartBit > config.gaEndBit ||
        config.pceAlignBit > config.pceResumeBit) {
        abort();
    }
    const int32_t capacity =
        static_cast<int32_t>((config.endBit - startBit + 7) >> 3) + kCodecConfigSlack;
    std::vector<uint8_t> out(static_cast<size_t>(capacity));
    const int32_t written =
        aacBuildCodecConfig(bytes.data(), startBit, &config, out.data(), capacity);
    if (written < 0 || written > capacity) abort();
    return 0;
}
