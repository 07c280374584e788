#include "EnabledDecoders.h"

#include <cstring>

#include "framework/Properties.h"

namespace kzdecode {

namespace {

const char kConfigProperty[] = "media.decoder.cfg";
// The factory's property buffer, terminator included.
constexpr size_t kFactoryValueSize = 92;

}  // namespace

DecoderConfig readDecoderConfig() {
    // A default no one sets tells an unset property from an empty one.
    static const char kUnset[] = "\x01unset";
    char value[PROPERTY_VALUE_MAX];
    property_get(kConfigProperty, value, kUnset);
    DecoderConfig config;
    config.set = strcmp(value, kUnset) != 0;
    if (config.set) config.value = value;
    return config;
}

bool enablesDecoder(const DecoderConfig& config, const std::string& name) {
    if (name.size() >= kFactoryValueSize) return false;
    return !config.set || config.value.find(name) != std::string::npos;
}

}  // namespace kzdecode
