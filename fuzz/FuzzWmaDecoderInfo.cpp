// The WMA decoder-information parser on arbitrary bytes, and for a record
// it accepts the stream layer's initialisation of the core from it, as the
// wrapper does it: create, initialise, close.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzQuiet.h"
#include "wmadec/WmaStreamLayer.h"

using namespace android;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kzfuzz::silenceOutput();
    std::vector<uint8_t> info(data, data + size);
    const uint32_t length = static_cast<uint32_t>(info.size());

    tWMAFileHdrStateInternal parsed{};
    if (wma_LoadDecInf(&parsed, info.data(), length) != kWmaFileOk) return 0;

    tWMAFileHdrStateInternal* record = nullptr;
    if (WMAFileDecodeCreate(&record) != kWmaFileOk) return 0;
    tPVWMADecoderExternal ext{};
    ext.inputBuffer = info.data();
    ext.inputLength = length;
    PCMFormat pcm{};
    WMAFileDecodeInitEx(record, &pcm, &ext);
    WMAFileDecodeClose(&record);
    return 0;
}
