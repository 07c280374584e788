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

}  // namespace kzhost
