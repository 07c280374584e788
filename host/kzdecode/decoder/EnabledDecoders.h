#pragma once

#include <string>

namespace kzdecode {

// The property "media.decoder.cfg" as the plugin's factory reads it.
struct DecoderConfig {
    bool set = false;  // unset: every name is enabled
    std::string value;
};

DecoderConfig readDecoderConfig();

// Whether the factory's test of the property lets `name` through: the name
// fits the factory's 92-byte property buffer and occurs anywhere in the
// value, or the property is unset. Whether a decoder of that name exists is
// another question.
bool enablesDecoder(const DecoderConfig& config, const std::string& name);

}  // namespace kzdecode
