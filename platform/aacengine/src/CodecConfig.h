#pragma once

#include <cstdint>

#include "AscParser.h"

// Bytes the codec configuration may need beyond the parsed input: a
// rewritten header is never longer, and an appended "no SBR" extension takes
// 17 bits.
const int32_t kCodecConfigSlack = 4;

// Writes the AudioSpecificConfig handed to the codec, one that makes it
// decode SBR exactly when the engine decided to: the input unchanged while
// SBR is on, the core configuration with an explicit "SBR absent" extension
// while it is off. `capacity` must be at least the input's configuration
// bytes plus kCodecConfigSlack. Returns the bytes written.
int32_t aacBuildCodecConfig(const uint8_t* data, int64_t startBit, const tAacStreamConfig* config,
                            uint8_t* out, int32_t capacity);
