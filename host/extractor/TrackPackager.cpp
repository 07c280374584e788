#include "TrackPackager.h"

#include <cstring>

namespace kzhost {

void queueCopy(TrackOutput& out, const void* bytes, size_t size, int64_t timeUs) {
    android::MediaBuffer* buffer = out.acquire(size);
    if (size > 0) memcpy(buffer->data(), bytes, size);
    buffer->set_range(0, size);
    if (timeUs != kNoTime) buffer->meta_data()->setInt64(android::kKeyTime, timeUs);
    out.queue(buffer);
}

}  // namespace kzhost
