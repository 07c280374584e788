#pragma once

#include <gtest/gtest.h>

#include <string>

#include "KzAudioDecoder.h"
#include "ScriptedSource.h"
#include "WmaStreams.h"
#include "framework/Properties.h"

namespace kztest {

struct Output {
    android::status_t status;
    Bytes bytes;
    int64_t timeUs;
};

inline android::sp<android::MetaData> wmaTrackFormat(int32_t channels, int32_t rate) {
    android::sp<android::MetaData> format = new android::MetaData;
    format->setInt32(android::kKeyChannelCount, channels);
    format->setInt32(android::kKeySampleRate, rate);
    return format;
}

// A WMA decoder made by the factory over a scripted source.
struct WmaHarness {
    explicit WmaHarness(const android::sp<android::MetaData>& format)
        : source(new ScriptedSource(format)) {}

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

    void startDecoder() {
        kzprop::clearAll();
        decoder = CreateKzAudioDecoder(source, "WMA");
        ASSERT_NE(nullptr, decoder);
        ASSERT_EQ(android::OK, decoder->start());
    }

    Output read(const android::MediaSource::ReadOptions* options = nullptr) {
        android::MediaBuffer* buffer = nullptr;
        Output out{decoder->read(&buffer, options), {}, -1};
        if (out.status == android::OK) {
            const uint8_t* data = static_cast<const uint8_t*>(buffer->data());
            out.bytes.assign(data + buffer->range_offset(),
                             data + buffer->range_offset() + buffer->range_length());
            buffer->meta_data()->findInt64(android::kKeyTime, &out.timeUs);
            buffer->release();
        } else {
            EXPECT_EQ(nullptr, buffer);
        }
        return out;
    }

    // Reads until a status other than OK; the PCM, and that status.
    Bytes readAll(android::status_t* end = nullptr, size_t maxReads = 100000) {
        Bytes pcm;
        for (size_t i = 0; i < maxReads; ++i) {
            Output o = read();
            if (o.status != android::OK) {
                if (end) *end = o.status;
                return pcm;
            }
            pcm.insert(pcm.end(), o.bytes.begin(), o.bytes.end());
        }
        ADD_FAILURE() << "no end after " << maxReads << " reads";
        return pcm;
    }

    int32_t formatInt(uint32_t key) {
        int32_t v = -1;
        decoder->getFormat()->findInt32(key, &v);
        return v;
    }

    android::sp<ScriptedSource> source;
    android::sp<android::MediaSource> decoder;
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
