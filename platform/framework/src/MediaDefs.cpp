/*
 * Defines the MIME type strings for audio formats as global pointers to null-terminated literals
 * with static lifetime.
 */
#include "framework/MediaDefs.h"

namespace android {

const char* MEDIA_MIMETYPE_AUDIO_RAW = "audio/raw";
const char* MEDIA_MIMETYPE_AUDIO_WAV = "audio/x-wav";
const char* MEDIA_MIMETYPE_AUDIO_AAC = "audio/mp4a-latm";
const char* MEDIA_MIMETYPE_AUDIO_WMA = "audio/x-ms-wma";
const char* MEDIA_MIMETYPE_AUDIO_WMAPRO = "audio/x-ms-wmapro";

}  // namespace android
