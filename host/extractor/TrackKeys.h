#pragma once

// The host's own keys of the track format, which the extractor sets and the
// command reads.

#include <cstdint>

namespace kzhost {

// A host key of the track format (int32): the speakers of the track's
// channels as the container names them, in the bits of
// WAVE_FORMAT_EXTENSIBLE's mask, so that the output can name the same ones.
constexpr uint32_t kKeyChannelMask = 0x63686d6b;  // 'chmk'

}  // namespace kzhost
