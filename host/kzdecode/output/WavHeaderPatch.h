#pragma once

#include <cstdint>
#include <vector>

namespace kzdecode {

// Fields of a WAV header (RIFF, RF64) that the host sets itself in what
// libsndfile wrote, where libsndfile offers no way to set them.

// The speaker mask of a WAVE_FORMAT_EXTENSIBLE fmt chunk; false when the
// header holds none.
bool setSpeakerMask(std::vector<uint8_t>* header, uint32_t mask);

// The RIFF size of a plain (not RF64) header, set to what a file of
// `fileBytes` holds after the field; false when the header is not RIFF or
// already says so. libsndfile writes a size 8 bytes short when it turns an
// empty RF64 file into a plain one.
bool setRiffSize(std::vector<uint8_t>* header, uint64_t fileBytes);

// The RIFF and data sizes a stream's header carries: 0xFFFFFFFF, "up to
// the end", since they cannot be known when it is written.
void markSizesUnknown(std::vector<uint8_t>* header);

}  // namespace kzdecode
