#include "wavdec/WavFormat.h"

namespace android {

// Each is defined in its format's own file.
std::unique_ptr<WavFormat> createPcmFormat();
std::unique_ptr<WavFormat> createMsAdpcmFormat();
std::unique_ptr<WavFormat> createImaAdpcmFormat();

namespace {

struct WavFormatRow {
    uint16_t formatTag;
    std::unique_ptr<WavFormat> (*create)();
};

// The formats the decoder takes, by WAV format tag; a tag without a row is
// refused.
const WavFormatRow kWavFormats[] = {
    {kWavFormatPcm, createPcmFormat},
    {kWavFormatMsAdpcm, createMsAdpcmFormat},
    {kWavFormatImaAdpcm, createImaAdpcmFormat},
};

}  // namespace

std::unique_ptr<WavFormat> makeWavFormat(uint16_t formatTag) {
    for (const WavFormatRow& row : kWavFormats) {
        if (row.formatTag == formatTag) return row.create();
    }
    return nullptr;
}

}  // namespace android
