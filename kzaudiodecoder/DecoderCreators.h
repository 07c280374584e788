#pragma once

#include "framework/MediaSource.h"

namespace android {

// One creator per decoder: constructs it around the track source.
typedef sp<MediaSource> (*DecoderCreator)(const sp<MediaSource>& source);

sp<MediaSource> createWMAPRODecoder(const sp<MediaSource>& source);
sp<MediaSource> createWMADecoder(const sp<MediaSource>& source);
sp<MediaSource> createWAVDecoder(const sp<MediaSource>& source);
sp<MediaSource> createAACDecoder(const sp<MediaSource>& source);

}  // namespace android
