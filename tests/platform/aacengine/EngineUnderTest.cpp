/*
 * Drives one engine stream through its C interface and keeps the output where overruns show. The
 * constructor sets up the record and the state block, configure hands over the stream's config,
 * and decode writes a frame that pcm copies out. The next decode reuses the same output, so pcm
 * has to be called in between.
 */
#include "EngineUnderTest.h"

#include <cstring>

namespace aactest {

EngineUnderTest::EngineUnderTest(bool aacPlusEnabled)
    : mOutput(kOutputSamples + kGuardSamples, kGuardValue) {
    std::memset(&ext, 0, sizeof(ext));
    ext.aacPlusEnabled = aacPlusEnabled;
    ext.outputChannels = 2;
    state = std::malloc(PVMP4AudioDecoderGetMemRequirements());
    PVMP4AudioDecoderInitLibrary(&ext, state);
}

EngineUnderTest::~EngineUnderTest() {
    // The engine's own release takes the state block, so it has to run before the block is freed.
    kzAacEngineReleaseState(state);
    std::free(state);
}

int32_t EngineUnderTest::configure(const std::vector<uint8_t>& config) {
    ext.inputBuffer = config.data();
    ext.inputLength = static_cast<int32_t>(config.size());
    ext.inputUsedBytes = 0;
    ext.inputUsedBits = 0;
    return PVMP4AudioDecoderConfig(&ext, state);
}

int32_t EngineUnderTest::decode(const uint8_t* data, int32_t length, int32_t offset) {
    ext.inputBuffer = data + offset;
    ext.inputLength = length - offset;
    ext.inputUsedBytes = 0;
    ext.inputUsedBits = 0;
    ext.outputBuffer = mOutput.data();
    ext.outputBufferPlus = mOutput.data() + 2048;
    return ext.multichannelStream ? PVMP4AudioDecodeFrameSixChannel(&ext, state)
                                  : PVMP4AudioDecodeFrame(&ext, state);
}

std::vector<int16_t> EngineUnderTest::pcm() const {
    // Factor 1 gives 2048 samples and factor 2 gives 4096, which is all of kOutputSamples; a
    // larger factor would read into the guard.
    const size_t samples = 2 * 1024 * static_cast<size_t>(ext.upsamplingFactor);
    return std::vector<int16_t>(mOutput.begin(), mOutput.begin() + samples);
}

bool EngineUnderTest::guardIntact() const {
    // The guard is filled once, at construction, so this covers every decode since then.
    for (int32_t i = kOutputSamples; i < kOutputSamples + kGuardSamples; ++i) {
        if (mOutput[i] != kGuardValue) {
            return false;
        }
    }
    return true;
}

std::vector<int16_t> decodeAll(EngineUnderTest* engine,
                               const std::vector<std::vector<uint8_t>>& units, int* frames) {
    std::vector<int16_t> out;
    *frames = 0;
    for (const std::vector<uint8_t>& unit : units) {
        if (engine->decode(unit) == AAC_ENGINE_SUCCESS) {
            const std::vector<int16_t> pcm = engine->pcm();
            out.insert(out.end(), pcm.begin(), pcm.end());
            ++*frames;
        }
    }
    return out;
}

}  // namespace aactest
