// The elementary stream descriptor parser on arbitrary bytes.
#include <cstdint>

#include "framework/ESDS.h"

// Parses the input and reads the whole codec-specific span that the parser reports, so a wrong
// pointer or length becomes an actual bad access.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    android::ESDS esds(data, size);
    const void* info = nullptr;
    size_t length = 0;
    if (esds.InitCheck() == android::OK &&
        esds.getCodecSpecificInfo(&info, &length) == android::OK) {
        // Volatile keeps the compiler from dropping the reads.
        volatile uint8_t sink = 0;
        const uint8_t* bytes = static_cast<const uint8_t*>(info);
        for (size_t i = 0; i < length; ++i) sink = sink ^ bytes[i];
    }
    return 0;
}
