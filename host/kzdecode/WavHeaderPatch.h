#pragma once

#include <cstdint>
#include <vector>

namespace kzdecode {

// Fields of a WAV header (RIFF, RF64) that the host sets itself in what
// libsndfile wrote, where libsndfile offers no way to set them.

// The speaker mask of a WAVE_FORMAT_EXTENSIBLE fmt chunk; false when the
// header holds none.
bool setSpeakerMask(std::vector<uint8_t>* header, uint32_t mask);

// The RIFF and data sizes a stream's header carries: 0xFFFFFFFF, "up to
// the end", since they cannot be known when it is written.
void markSizesUnknown(std::vector<uint8_t>* header);

}  // namespace kzdecode
