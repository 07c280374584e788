#include <cstring>

#include "DecoderCreators.h"
#include "KzAudioDecoder.h"
#include "framework/Log.h"
#include "framework/Properties.h"

#define LOG_TAG "KzAudioDecoderInterface"

namespace android {
namespace {

struct DecoderEntry {
    const char* name;
    DecoderCreator create;
};

// Searched in this order; the first exact match wins.
const DecoderEntry kDecoders[] = {
    {"WMAPRO", createWMAPRODecoder},
    {"WMA", createWMADecoder},
    {"WAV", createWAVDecoder},
    {"AAC", createAACDecoder},
};

const char* kDecoderConfigProperty = "media.decoder.cfg";

}  // namespace
}  // namespace android

using namespace android;

extern "C" sp<MediaSource> CreateKzAudioDecoder(const sp<MediaSource>& source, const char* name) {
    if (name == nullptr) return nullptr;
    __android_log_print(KZ_LOG_INFO, LOG_TAG, "create Kz audio Decoder %s in", name);

    // The name is the property's default value, so it must fit its buffer.
    if (strlen(name) >= PROPERTY_VALUE_MAX) return nullptr;
    char enabled[PROPERTY_VALUE_MAX];
    property_get(kDecoderConfigProperty, enabled, name);
    if (strstr(enabled, name) == nullptr) return nullptr;

    for (const DecoderEntry& entry : kDecoders) {
        if (strcmp(name, entry.name) == 0) {
            __android_log_print(KZ_LOG_INFO, LOG_TAG, "kz_audio return %s decoder", name);
            return entry.create(source);
        }
    }
    return nullptr;
}
