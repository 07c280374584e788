#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "aacengine/AacDecoderExternal.h"
#include "aacengine/AacEngineRelease.h"

namespace aactest {

// One engine stream as the decoder source drives it: the caller's record,
// the malloc'd state block and an output buffer of 4096 samples with a
// guard zone behind it.
class EngineUnderTest {
public:
    static constexpr int32_t kOutputSamples = 4096;
    static constexpr int32_t kGuardSamples = 256;
    static constexpr int16_t kGuardValue = 0x5A5A;

    explicit EngineUnderTest(bool aacPlusEnabled = true);
    ~EngineUnderTest();
    EngineUnderTest(const EngineUnderTest&) = delete;
    EngineUnderTest& operator=(const EngineUnderTest&) = delete;

    int32_t configure(const std::vector<uint8_t>& config);
    // Decodes the unit at byte `offset` of `data` with the entry the record
    // selects; the record's input fields are set as the decoder source sets
    // them.
    int32_t decode(const uint8_t* data, int32_t length, int32_t offset = 0);
    int32_t decode(const std::vector<uint8_t>& unit) {
        return decode(unit.data(), static_cast<int32_t>(unit.size()));
    }
    // The pairs of the last frame, interleaved: 1024 x upsamplingFactor.
    std::vector<int16_t> pcm() const;
    bool guardIntact() const;

    tAacDecoderExternal ext;
    void* state;

private:
    std::vector<int16_t> mOutput;
};

// Decodes every unit of a track; failed units contribute nothing. Returns
// the interleaved stereo output and counts the frames decoded.
std::vector<int16_t> decodeAll(EngineUnderTest* engine,
                               const std::vector<std::vector<uint8_t>>& units, int* frames);

}  // namespace aactest
