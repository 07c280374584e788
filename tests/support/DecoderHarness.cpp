/*
 * Creates decoders through the factory and pulls their output into plain copies that tests can
 * compare. readOne turns one read into an Output that owns its bytes, and readAll joins such reads
 * until one ends them. DecoderHarness ties both to a scripted source: fill the script, call
 * startDecoder, then read.
 */
#include "DecoderHarness.h"

#include <gtest/gtest.h>

#include "KzAudioDecoder.h"
#include "framework/Properties.h"

using namespace android;

namespace kztest {

sp<MediaSource> createDecoder(const char* name, const sp<MediaSource>& source) {
    kzprop::clearAll();
    sp<MediaSource> decoder = CreateKzAudioDecoder(source, name);
    EXPECT_NE(nullptr, decoder.get()) << "the factory refused " << name;
    return decoder;
}

Output readOne(const sp<MediaSource>& decoder, const MediaSource::ReadOptions* options) {
    MediaBuffer* buffer = nullptr;
    Output out;
    out.status = decoder->read(&buffer, options);
    if (out.status != OK) {
        EXPECT_EQ(nullptr, buffer) << "a failed read handed out a buffer";
        return out;
    }
    // The valid bytes are a window in the buffer: with offset 4 and length 10, bytes 4 to 13 are
    // copied.
    const uint8_t* data = static_cast<const uint8_t*>(buffer->data()) + buffer->range_offset();
    out.bytes.assign(data, data + buffer->range_length());
    EXPECT_TRUE(buffer->meta_data()->findInt64(kKeyTime, &out.timeUs)) << "an output without time";
    out.capacity = buffer->size();
    buffer->release();
    return out;
}

Decoded readAll(const sp<MediaSource>& decoder, FormatChanges formatChanges, size_t maxReads) {
    Decoded decoded;
    for (size_t i = 0; i < maxReads; ++i) {
        const Output out = readOne(decoder);
        // A skipped format change still uses up one of maxReads, so endless format changes end the
        // loop too.
        if (out.status == INFO_FORMAT_CHANGED && formatChanges == FormatChanges::kAreReadPast) {
            continue;
        }
        if (out.status != OK) {
            decoded.end = out.status;
            return decoded;
        }
        decoded.bytes.insert(decoded.bytes.end(), out.bytes.begin(), out.bytes.end());
        ++decoded.outputs;
    }
    ADD_FAILURE() << "no end after " << maxReads << " reads";
    return decoded;
}

int32_t formatInt(const sp<MediaSource>& decoder, uint32_t key) {
    int32_t value = -1;
    decoder->getFormat()->findInt32(key, &value);
    return value;
}

DecoderHarness::DecoderHarness(const char* name, const sp<MetaData>& format)
    : source(new ScriptedSource(format)), mName(name) {}

void DecoderHarness::startDecoder() {
    if (decoder == nullptr) decoder = createDecoder(mName, source);
    // ASSERT_ leaves only this function; the caller carries on unless it checks for the failure.
    ASSERT_NE(nullptr, decoder.get());
    ASSERT_EQ(OK, decoder->start());
}

}  // namespace kztest
