#pragma once

#include <cstddef>
#include <vector>

#include "SampleTable.h"

namespace kzbench {

// Registers ours and libavcodec's decoding of each ADPCM test stream (IMA
// and MS, mono and stereo, from ffmpeg's and sox's encoders) and returns
// their table rows, ours in the first column and libavcodec's in column
// `libavcodecColumn`. ADPCM is a sample-by-sample recurrence with no vector
// form, so there is nothing between the two.
std::vector<TableRow> registerAdpcmBenchmarks(size_t libavcodecColumn);

}  // namespace kzbench
