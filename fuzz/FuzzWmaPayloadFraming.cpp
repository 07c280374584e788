// WMA payload framing on arbitrary input buffers: each buffer, in memory of
// exactly its own size, is staged chunk by chunk as the stream layer stages
// it, with seeks and skips of a damaged block in between. Every step must
// move on through the input, and no chunk may exceed the staging area.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzInput.h"
#include "FuzzQuiet.h"
#include "wmadec/WmaInputStaging.h"

using namespace android;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kzfuzz::silenceOutput();
    kzfuzz::FuzzInput in(data, size);
    static std::vector<uint8_t> staging(kWmaStagingCapacity);
    tPVWMADecoderExternal ext{};
    ext.stagingBuffer = staging.data();
    ext.chunkLength = kWmaStagingCapacity;
    ext.blockAlign = in.u16();

    while (!in.empty()) {
        // Per buffer: an action byte, a 16-bit length, the bytes.
        const uint8_t action = in.u8();
        if (action & 1) WMADataResetFraming(&ext);  // a seek drops the open payload
        size_t got;
        const uint8_t* p = in.bytes(in.u16(), &got);
        std::vector<uint8_t> buffer(p, p + got);
        ext.inputBuffer = buffer.data();
        ext.inputLength = static_cast<uint32_t>(got);
        for (int step = 0; ext.inputLength != 0; ++step) {
            const uint32_t before = ext.inputLength;
            if ((action & 2) && step == 1) {
                WMADataSkipRestOfBlock(&ext);
                if (ext.inputLength == 0) break;
            }
            const uint32_t result = WMADataGetInput(&ext);
            if (ext.stagedLength > kWmaStagingCapacity || ext.chunkLength > kWmaStagingCapacity ||
                ext.inputLength > before) {
                abort();
            }
            if (ext.inputLength == before) abort();  // no progress: a reader would stall
            if (result != kWmaInputNewBlock && result != kWmaInputContinues &&
                result != kWmaInputDiscarded) {
                abort();
            }
        }
        if (WMADataGetInput(&ext) != kWmaInputNoData) abort();
    }
    return 0;
}
