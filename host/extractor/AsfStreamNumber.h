#pragma once

#include <cstdint>

namespace kzhost {

class InputStream;

// The ASF stream number (1..127) of the first audio stream whose format tag
// is `formatTag`, read from the stream properties objects in the header of
// the ASF input. libavformat does not report stream numbers, yet a
// WMA Pro decoder is told which stream it decodes. False when the file is
// not ASF or names no such stream.
bool findAsfAudioStreamNumber(InputStream& input, uint16_t formatTag, int32_t* streamNumber);

// The length the ASF header's file properties state for the whole file (the
// play duration less the preroll), in microseconds, where the input is a
// file that ends before the last of the data packets that header counts:
// libavformat estimates a cut file's length from what is left. -1 for a
// whole file, input that is not ASF or cannot seek, a broadcast (whose
// durations are not valid), or a header that states no usable figures.
int64_t asfCutFileDurationUs(InputStream& input);

}  // namespace kzhost
