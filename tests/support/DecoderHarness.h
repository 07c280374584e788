#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ScriptedSource.h"
#include "TestBytes.h"
#include "framework/MediaSource.h"

namespace kztest {

// One read of a decoder: its status and, on OK, a copy of the output's
// bytes, its time and the capacity of the buffer it came in.
struct Output {
    android::status_t status = android::OK;
    Bytes bytes;
    int64_t timeUs = -1;
    size_t capacity = 0;

    std::vector<int16_t> pcm() const { return samplesOf(bytes); }
};

// What reading until the end gave: every output's bytes in order, how many
// outputs there were and the status that ended the reads.
struct Decoded {
    Bytes bytes;
    size_t outputs = 0;
    android::status_t end = android::OK;

    std::vector<int16_t> pcm() const { return samplesOf(bytes); }
};

// Whether a format change ends reading to the end or is read past.
enum class FormatChanges { kEndTheReads, kAreReadPast };

// A decoder the factory makes under `name`, with the properties cleared so
// that every name is enabled; a refusal fails the test.
android::sp<android::MediaSource> createDecoder(const char* name,
                                                const android::sp<android::MediaSource>& source);

// Reads once and releases the output. Every output must carry a time, and
// a failed read must hand out no buffer.
Output readOne(const android::sp<android::MediaSource>& decoder,
               const android::MediaSource::ReadOptions* options = nullptr);

// Reads until a status other than OK; a test whose decoder does not end
// within `maxReads` reads fails.
Decoded readAll(const android::sp<android::MediaSource>& decoder,
                FormatChanges formatChanges = FormatChanges::kEndTheReads,
                size_t maxReads = 100000);

// An int32 of the decoder's output format, -1 when absent.
int32_t formatInt(const android::sp<android::MediaSource>& decoder, uint32_t key);

// A decoder made by the factory under its name over a scripted source of
// the given track format: the script is added to `source`, then the
// decoder created and started.
class DecoderHarness {
public:
    DecoderHarness(const char* name, const android::sp<android::MetaData>& format);

    // Creates the decoder (once) and starts it; either failing fails the test.
    void startDecoder();

    Output read(const android::MediaSource::ReadOptions* options = nullptr) {
        return readOne(decoder, options);
    }
    Decoded readAll(FormatChanges formatChanges = FormatChanges::kEndTheReads,
                    size_t maxReads = 100000) {
        return kztest::readAll(decoder, formatChanges, maxReads);
    }
    int32_t formatInt(uint32_t key) const { return kztest::formatInt(decoder, key); }

    android::sp<ScriptedSource> source;
    android::sp<android::MediaSource> decoder;

private:
    const char* mName;
};

}  // namespace kztest
