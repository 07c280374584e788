#pragma once

#include <string>
#include <utility>
#include <vector>

#include "TrackExtractor.h"

namespace kzdecode {

// The input's tags that a WAV file carries in its LIST INFO chunk (title,
// artist, album, date, genre, track number, comment), as libsndfile's
// string kind (SF_STR_TITLE, ...) and the text; the ones the input lacks
// are left out.
std::vector<std::pair<int, std::string>> inputTags(const kzhost::TrackExtractor& track);

}  // namespace kzdecode
