#pragma once

#include "framework/MediaSource.h"

// The plugin's one entry point. Returns a decoder for the named format
// ("WMAPRO", "WMA", "WAV", "AAC") wrapped around the track source, or null
// when the name is not enabled by "media.decoder.cfg" or not known.
extern "C" android::sp<android::MediaSource> CreateKzAudioDecoder(
    const android::sp<android::MediaSource>& source, const char* name);

// The factory's type, for hosts that resolve it with dlsym.
typedef android::sp<android::MediaSource> (*CreateKzAudioDecoderFunc)(
    const android::sp<android::MediaSource>& source, const char* name);
