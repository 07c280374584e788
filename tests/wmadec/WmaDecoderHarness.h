#pragma once

#include <gtest/gtest.h>

#include <string>

#include "DecoderHarness.h"
#include "WmaStreams.h"

namespace kztest {

inline android::sp<android::MetaData> wmaTrackFormat(int32_t channels, int32_t rate) {
    android::sp<android::MetaData> format = new android::MetaData;
    format->setInt32(android::kKeyChannelCount, channels);
    format->setInt32(android::kKeySampleRate, rate);
    return format;
}

// A WMA decoder made by the factory over a scripted source, which plays
// whole streams or stretches of them.
struct WmaHarness : DecoderHarness {
    explicit WmaHarness(const android::sp<android::MetaData>& format)
        : DecoderHarness("WMA", format) {}

    // The decoder information, then payloads [from, to) with their times.
    void addStream(const WmaStream& s, size_t from = 0, size_t to = SIZE_MAX) {
        source->add(Step::timed(s.decoderInfo, 0));
        addPayloads(s, from, to);
    }
    void addPayloads(const WmaStream& s, size_t from = 0, size_t to = SIZE_MAX) {
        for (size_t i = from; i < std::min(to, s.packets.size()); ++i) {
            source->add(Step::timed(payload(s.packets[i]), s.timesUs[i]));
        }
    }
};

// An encoded test stream with its independent decode.
struct EncodedStream {
    std::string path;
    WmaStream stream;
    Bytes reference;
};

inline ::testing::AssertionResult encoded(const std::string& codec, int rate, int channels,
                                          int bitRate, double seconds, EncodedStream* out) {
    out->path = encodeWma(codec, rate, channels, bitRate, seconds);
    if (out->path.empty()) return ::testing::AssertionFailure() << "ffmpeg could not encode";
    if (!loadWma(out->path, &out->stream)) {
        return ::testing::AssertionFailure() << "cannot demultiplex " << out->path;
    }
    out->reference = referencePcm(out->path);
    if (out->reference.empty()) return ::testing::AssertionFailure() << "no reference decode";
    return ::testing::AssertionSuccess();
}

}  // namespace kztest
