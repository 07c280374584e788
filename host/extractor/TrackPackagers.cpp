/*
 * The table that pairs each track family with its test and its factory.
 */
#include "TrackPackagers.h"

#include "framework/MediaDefs.h"

namespace kzhost {

// WAV tests the container and the WMA rows the codec, so a WAV file holding WMA goes to WAV by
// coming first.
const TrackPackagerRow kTrackPackagers[] = {
    {"WAV", &android::MEDIA_MIMETYPE_AUDIO_WAV, acceptsWavTrack, createWavTrack},
    {"WMAPRO", &android::MEDIA_MIMETYPE_AUDIO_WMAPRO, acceptsWmaProTrack, createWmaProTrack},
    {"WMA", &android::MEDIA_MIMETYPE_AUDIO_WMA, acceptsWmaTrack, createWmaTrack},
    {"AAC", &android::MEDIA_MIMETYPE_AUDIO_AAC, acceptsAacTrack, createAacTrack},
};

const size_t kTrackPackagerCount = sizeof(kTrackPackagers) / sizeof(kTrackPackagers[0]);

}  // namespace kzhost
