/*
 * Reduces two descriptions of an AAC stream, the 7-byte header of an ADTS frame and the bit-packed
 * AudioSpecificConfig, to the same AdtsParams so that they can be compared. Headers are taken
 * apart with byte masks. The configuration is read through a bit cursor that one reader advances
 * and hands to the next, so the calls must follow the order of the fields. adtsJudge then takes
 * the parameters of one frame at a time and keeps its state in the caller's AdtsRun.
 */
#include "AdtsStream.h"

#include <cstdio>
#include <cstring>

namespace kzhost {

namespace {

constexpr size_t kHeaderBytes = 7;
// The sampling frequencies by index; an ADTS header takes the first 12.
constexpr int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                          22050, 16000, 12000, 11025, 8000,  7350};
// 13 entries: a configuration may use index 12 (7350 Hz), which adtsParamsOf refuses because it
// stops at kRateCount.
constexpr uint32_t kConfigRateCount = sizeof(kRates) / sizeof(kRates[0]);
constexpr int kRateCount = 12;
const char* const kObjectTypeNames[] = {"Main", "LC", "SSR", "LTP"};
constexpr uint32_t kEscapeObjectType = 31;
constexpr uint32_t kExplicitRate = 15;
constexpr uint32_t kObjectTypeSbr = 5;
constexpr uint32_t kObjectTypePs = 29;

// Reads `count` bits at `*bit` of `data`, most significant first; false
// past `size` bytes.
bool readBits(const uint8_t* data, size_t size, size_t* bit, int count, uint32_t* value) {
    // Checked before anything is touched, so a failed read leaves the cursor and *value as they
    // were. A count of 0 succeeds and gives 0, which skipGaSpecificConfig relies on.
    if (*bit + static_cast<size_t>(count) > size * 8) return false;
    *value = 0;
    for (int i = 0; i < count; ++i, ++*bit) {
        *value = (*value << 1) | ((data[*bit / 8] >> (7 - *bit % 8)) & 1u);
    }
    return true;
}

// An object type: 5 bits, or 6 more past the escape value.
bool readObjectType(const uint8_t* data, size_t size, size_t* bit, uint32_t* type) {
    if (!readBits(data, size, bit, 5, type)) return false;
    if (*type != kEscapeObjectType) return true;
    // These six bits replace the 31 instead of adding to it: 31 followed by 10 gives type 42.
    if (!readBits(data, size, bit, 6, type)) return false;
    *type += 32;
    return true;
}

// A sampling frequency index, and the 24-bit frequency behind the explicit
// one; a reserved index gives the rate 0.
bool readSamplingFrequency(const uint8_t* data, size_t size, size_t* bit, uint32_t* index,
                           int64_t* rate) {
    if (!readBits(data, size, bit, 4, index)) return false;
    if (*index == kExplicitRate) {
        uint32_t explicitRate;
        if (!readBits(data, size, bit, 24, &explicitRate)) return false;
        *rate = explicitRate;
    } else {
        *rate = *index < kConfigRateCount ? kRates[*index] : 0;
    }
    return true;
}

constexpr uint32_t kSbrSyncExtension = 0x2b7;
constexpr uint32_t kPsSyncExtension = 0x548;

// Skips the GASpecificConfig of a core of `objectType` with `channels`;
// false when it cannot be walked (a program config element, an object type
// that has none) or ends early.
bool skipGaSpecificConfig(const uint8_t* data, size_t size, size_t* bit, uint32_t objectType,
                          uint32_t channels) {
    static const uint32_t kGaTypes[] = {1, 2, 3, 4, 6, 7, 17, 19, 20, 21, 22, 23};
    bool ga = false;
    for (uint32_t type : kGaTypes) ga = ga || type == objectType;
    uint32_t frameLength, dependsOnCore, value, extension;
    if (!ga || channels == 0 || !readBits(data, size, bit, 1, &frameLength) ||
        !readBits(data, size, bit, 1, &dependsOnCore)) {
        return false;
    }
    if (dependsOnCore && !readBits(data, size, bit, 14, &value)) return false;
    if (!readBits(data, size, bit, 1, &extension)) return false;
    if ((objectType == 6 || objectType == 20) && !readBits(data, size, bit, 3, &value)) {
        return false;
    }
    // A plain LC core ends here after three one-bit fields. With 5 + 4 + 4 bits in front of them,
    // the search for sync extensions then starts at bit 16.
    if (!extension) return true;
    const bool resilient =
        objectType == 17 || objectType == 19 || objectType == 20 || objectType == 23;
    const int resilienceBits = objectType == 22 ? 16 : (resilient ? 3 : 0);
    return readBits(data, size, bit, resilienceBits, &value) &&
           readBits(data, size, bit, 1, &value);
}

// The sync extensions behind the core's configuration: 0x2b7 with SBR's
// object type and present flag, then perhaps 0x548 with PS's flag.
void findSyncExtensions(const uint8_t* data, size_t size, size_t bit, AacConfigFields* fields) {
    uint32_t sync, type, present, index;
    int64_t rate;
    // `bit` is a copy, so the caller's cursor stays put. The bytes 56 E5, for example, hold the 11
    // bits of 0x2b7 and then object type 5. The rate is read only to bring the cursor to where the
    // PS extension would start.
    if (!readBits(data, size, &bit, 11, &sync) || sync != kSbrSyncExtension ||
        !readObjectType(data, size, &bit, &type) || type != kObjectTypeSbr ||
        !readBits(data, size, &bit, 1, &present) || !present ||
        !readSamplingFrequency(data, size, &bit, &index, &rate)) {
        return;
    }
    // Set only after the whole SBR extension was read, so one that is cut short leaves the
    // signalling at kNone. A missing PS part does not undo SBR.
    fields->sbr = true;
    fields->sbrSignalling = AacSignalling::kBackwardCompatible;
    if (readBits(data, size, &bit, 11, &sync) && sync == kPsSyncExtension &&
        readBits(data, size, &bit, 1, &present) && present) {
        fields->ps = true;
        fields->psSignalling = AacSignalling::kBackwardCompatible;
    }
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
    // With 0x50 0x80 as the third and fourth bytes, this gives type 2, rate index 4 (44100 Hz) and
    // channel configuration 2, whose three bits straddle both bytes. *params is written only after
    // every check has passed.
    params->objectType = (data[2] >> 6) + 1;
    params->sampleRate = kRates[rateIndex];
    params->channelConfig = ((data[2] & 0x01) << 2) | (data[3] >> 6);
    return true;
}

size_t adtsFrameLength(const uint8_t* data) {
    // 13 bits across three bytes: 0x80 0x2E 0x7F gives 0 + 368 + 3 = 371.
    return ((data[3] & 0x03u) << 11) | (data[4] << 3) | (data[5] >> 5);
}

size_t adtsInnerFrameStart(const uint8_t* data, size_t size, const AdtsParams& params) {
    for (size_t at = kHeaderBytes; at + kHeaderBytes <= size; ++at) {
        // The length covers just the offsets that leave room for a full header. The loop condition
        // keeps it from wrapping below zero.
        const void* sync = memchr(data + at, 0xFF, size - kHeaderBytes + 1 - at);
        if (sync == nullptr) return 0;
        at = static_cast<size_t>(static_cast<const uint8_t*>(sync) - data);
        AdtsParams first, second;
        if (!adtsParamsOf(data + at, size - at, &first) || first != params) continue;
        const size_t next = at + adtsFrameLength(data + at);
        if (next + kHeaderBytes > size) continue;
        // Only the second header has to fit in the packet; its frame may run past the end.
        if (adtsParamsOf(data + next, size - next, &second) && second == params) return at;
    }
    return 0;
}

bool readAacConfigFields(const uint8_t* config, size_t size, AacConfigFields* fields) {
    if (config == nullptr) return false;
    size_t bit = 0;
    uint32_t objectType, rateIndex, channels;
    // A failed read can leave some fields already set, so they count only after a true return.
    if (!readObjectType(config, size, &bit, &objectType) ||
        !readSamplingFrequency(config, size, &bit, &rateIndex, &fields->sampleRate) ||
        !readBits(config, size, &bit, 4, &channels)) {
        return false;
    }
    fields->samplingIndex = static_cast<int>(rateIndex);
    fields->channelConfiguration = static_cast<int>(channels);
    fields->sbr = objectType == kObjectTypeSbr || objectType == kObjectTypePs;
    fields->ps = objectType == kObjectTypePs;
    fields->sbrSignalling = fields->sbr ? AacSignalling::kHierarchical : AacSignalling::kNone;
    fields->psSignalling = fields->ps ? AacSignalling::kHierarchical : AacSignalling::kNone;
    if (fields->sbr) {
        // Hierarchical signalling: the extension's rate, then the core.
        uint32_t extensionIndex;
        int64_t extensionRate;
        // The extension's rate is read to reach the core's object type and then dropped. Type 5 at
        // 22050 Hz with extension rate 44100 and core type 2 reports type 2 at 22050 Hz.
        if (!readSamplingFrequency(config, size, &bit, &extensionIndex, &extensionRate) ||
            !readObjectType(config, size, &bit, &objectType)) {
            return false;
        }
    }
    fields->objectType = static_cast<int>(objectType);
    // A core that cannot be walked is no error: the sync extensions are just not looked for.
    if (!fields->sbr && skipGaSpecificConfig(config, size, &bit, objectType, channels)) {
        findSyncExtensions(config, size, bit, fields);
    }
    return true;
}

bool aacConfigParams(const uint8_t* config, size_t size, AdtsParams* params) {
    AacConfigFields fields;
    // A reserved rate index reads successfully as rate 0 and is refused only here. Explicit rates
    // have 24 bits, so the cast to int below cannot overflow.
    if (!readAacConfigFields(config, size, &fields) || fields.sampleRate == 0) return false;
    *params = {fields.objectType, static_cast<int>(fields.sampleRate), fields.channelConfiguration};
    return true;
}

std::string adtsParamsText(const AdtsParams& params) {
    char text[64];
    // The range check guards the table index, since a configuration can name types far above 4.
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
    // For headers A A B A B B the verdicts are hold, confirmed, hold, pass, hold, changed. The run
    // must start with `confirmed` and `holding` false, as AdtsRun sets no defaults.
    if (run->confirmed && frame == run->params) {
        run->holding = false;  // a lone odd header between two good ones
        return AdtsVerdict::kPass;
    }
    if (run->holding && frame == run->held) {
        run->holding = false;
        // run->params still holds the old stream's parameters after this verdict.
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
