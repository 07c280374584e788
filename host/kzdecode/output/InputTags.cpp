/*
 * Walks a fixed table of tag names, asks the track for each, and returns the non-empty texts
 * paired with libsndfile's string constants, in table order.
 */
#include "InputTags.h"

#include <sndfile.h>

namespace kzdecode {

namespace {

// The input's tags a WAV file carries, by libavformat's common names.
struct TagKind {
    int sndfileString;
    const char* key;
};

const TagKind kTagKinds[] = {
    {SF_STR_TITLE, "title"},     {SF_STR_ARTIST, "artist"}, {SF_STR_ALBUM, "album"},
    {SF_STR_DATE, "date"},       {SF_STR_GENRE, "genre"},   {SF_STR_TRACKNUMBER, "track"},
    {SF_STR_COMMENT, "comment"},
};

}  // namespace

std::vector<std::pair<int, std::string>> inputTags(const kzhost::TrackExtractor& track) {
    std::vector<std::pair<int, std::string>> tags;
    for (const TagKind& kind : kTagKinds) {
        std::string text = track.tag(kind.key);
        // An empty text counts as a missing tag: a track with only "date" and "title" gives two
        // pairs, title first.
        if (!text.empty()) tags.emplace_back(kind.sndfileString, std::move(text));
    }
    return tags;
}

}  // namespace kzdecode
