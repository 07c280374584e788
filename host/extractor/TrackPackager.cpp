/*
 * Copies bytes into buffers for a track's output and refuses codec records over a size bound.
 */
#include "TrackPackager.h"

#include <cstring>

namespace kzhost {

void queueCopy(TrackOutput& out, const void* bytes, size_t size, int64_t timeUs) {
    android::MediaBuffer* buffer = out.acquire(size);
    // memcpy may not take a null pointer even for zero bytes, so an empty payload skips it.
    if (size > 0) memcpy(buffer->data(), bytes, size);
    buffer->set_range(0, size);
    // Without a time the key stays absent; kNoTime itself is never stored.
    if (timeUs != kNoTime) buffer->meta_data()->setInt64(android::kKeyTime, timeUs);
    out.queue(buffer);
}

bool codecRecordFits(size_t size, size_t bound, const char* what, std::string* error) {
    if (size <= bound) return true;
    *error = std::string("the track's ") + what + " holds " + std::to_string(size) +
             " bytes, far beyond any real one (at most " + std::to_string(bound) +
             " are taken); the file is damaged or hostile";
    return false;
}

}  // namespace kzhost
