#include "AdtsStream.h"

#include <cstdio>
#include <cstring>

namespace kzhost {

namespace {

constexpr size_t kHeaderBytes = 7;
constexpr int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000,
                          24000, 22050, 16000, 12000, 11025, 8000};
constexpr int kRateCount = static_cast<int>(sizeof(kRates) / sizeof(kRates[0]));
const char* const kObjectTypeNames[] = {"Main", "LC", "SSR", "LTP"};
constexpr int kEscapeObjectType = 31;
constexpr int kExplicitRate = 15;

// Reads `count` bits at `*bit` of `data`, most significant first; false
// past `size` bytes.
bool readBits(const uint8_t* data, size_t size, size_t* bit, int count, uint32_t* value) {
    if (*bit + static_cast<size_t>(count) > size * 8) return false;
    *value = 0;
    for (int i = 0; i < count; ++i, ++*bit) {
        *value = (*value << 1) | ((data[*bit / 8] >> (7 - *bit % 8)) & 1u);
    }
    return true;
}

}  // namespace

bool operator==(const AdtsParams& a, const AdtsParams& b) {
    return a.objectType == b.objectType && a.sampleRate == b.sampleRate &&
           a.channelConfig == b.channelConfig;
}

bool adtsParamsOf(const uint8_t* data, size_t size, AdtsParams* params) {
    if (data == nullptr || size < kHeaderBytes) return false;
    // Sync word, then the layer, which is always 0.
    if (data[0] != 0xFF || (data[1] & 0xF6) != 0xF0) return false;
    const int rateIndex = (data[2] >> 2) & 0x0F;
    const size_t frameLength = adtsFrameLength(data);
    if (rateIndex >= kRateCount || frameLength < kHeaderBytes) return false;
    params->objectType = (data[2] >> 6) + 1;
    params->sampleRate = kRates[rateIndex];
    params->channelConfig = ((data[2] & 0x01) << 2) | (data[3] >> 6);
    return true;
}

size_t adtsFrameLength(const uint8_t* data) {
    return ((data[3] & 0x03u) << 11) | (data[4] << 3) | (data[5] >> 5);
}

size_t adtsInnerFrameStart(const uint8_t* data, size_t size, const AdtsParams& params) {
    for (size_t at = kHeaderBytes; at + kHeaderBytes <= size; ++at) {
        const void* sync = memchr(data + at, 0xFF, size - kHeaderBytes + 1 - at);
        if (sync == nullptr) return 0;
        at = static_cast<size_t>(static_cast<const uint8_t*>(sync) - data);
        AdtsParams first, second;
        if (!adtsParamsOf(data + at, size - at, &first) || first != params) continue;
        const size_t next = at + adtsFrameLength(data + at);
        if (next + kHeaderBytes > size) continue;
        if (adtsParamsOf(data + next, size - next, &second) && second == params) return at;
    }
    return 0;
}

bool aacConfigParams(const uint8_t* config, size_t size, AdtsParams* params) {
    size_t bit = 0;
    uint32_t objectType, rateIndex, rate, channels;
    if (config == nullptr || !readBits(config, size, &bit, 5, &objectType)) return false;
    if (objectType == kEscapeObjectType) {
        if (!readBits(config, size, &bit, 6, &objectType)) return false;
        objectType += 32;
    }
    if (!readBits(config, size, &bit, 4, &rateIndex)) return false;
    if (rateIndex == kExplicitRate) {
        if (!readBits(config, size, &bit, 24, &rate)) return false;
    } else if (rateIndex < kRateCount) {
        rate = static_cast<uint32_t>(kRates[rateIndex]);
    } else {
        return false;
    }
    if (!readBits(config, size, &bit, 4, &channels)) return false;
    *params = {static_cast<int>(objectType), static_cast<int>(rate), static_cast<int>(channels)};
    return true;
}

std::string adtsParamsText(const AdtsParams& params) {
    char text[64];
    if (params.objectType >= 1 && params.objectType <= 4) {
        snprintf(text, sizeof(text), "%d Hz %d ch AAC %s", params.sampleRate, params.channelConfig,
                 kObjectTypeNames[params.objectType - 1]);
    } else {
        snprintf(text, sizeof(text), "%d Hz %d ch AAC of object type %d", params.sampleRate,
                 params.channelConfig, params.objectType);
    }
    return text;
}

AdtsVerdict adtsJudge(AdtsRun* run, const AdtsParams& frame) {
    if (run->confirmed && frame == run->params) {
        run->holding = false;  // a lone odd header between two good ones
        return AdtsVerdict::kPass;
    }
    if (run->holding && frame == run->held) {
        run->holding = false;
        if (run->confirmed) return AdtsVerdict::kChanged;
        run->confirmed = true;
        run->params = frame;
        return AdtsVerdict::kConfirmed;
    }
    run->holding = true;
    run->held = frame;
    return AdtsVerdict::kHold;
}

}  // namespace kzhost
