/*
 * Raises both log thresholds and redirects standard output, behind a static flag set first, so a
 * failed redirect is not retried.
 */
#include "FuzzQuiet.h"

#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

#include "framework/Log.h"

namespace kzfuzz {

void silenceOutput() {
    static bool done = false;
    if (done) return;
    done = true;
    kzlog::setMinPriority(KZ_LOG_FATAL);
    av_log_set_level(AV_LOG_QUIET);
    if (!freopen("/dev/null", "w", stdout)) return;
}

}  // namespace kzfuzz
