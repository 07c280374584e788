#pragma once

// Checks the formats handed to the core and opens the matching decoder.

#include "wmacore/audec.h"

struct AVCodecContext;

// kAudecOk when the core decodes this stream into this PCM with these
// options, kAudecErrUnsupported otherwise.
AudecStatus checkFormats(const WMAFormat& wma, const PCMFormat& pcm, const PlayerInfo* player);

// Opens a decoder for an accepted stream into *context.
AudecStatus openCodec(const WMAFormat& wma, AVCodecContext** context);
