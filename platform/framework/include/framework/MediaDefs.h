#pragma once

namespace android {

// Decoded output of every decoder.
extern const char* MEDIA_MIMETYPE_AUDIO_RAW;  // "audio/raw"

// Compressed track types as the desktop host announces them.
extern const char* MEDIA_MIMETYPE_AUDIO_WAV;     // "audio/x-wav"
extern const char* MEDIA_MIMETYPE_AUDIO_AAC;     // "audio/mp4a-latm"
extern const char* MEDIA_MIMETYPE_AUDIO_WMA;     // "audio/x-ms-wma"
extern const char* MEDIA_MIMETYPE_AUDIO_WMAPRO;  // "audio/x-ms-wmapro"

}  // namespace android
