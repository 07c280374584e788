#include "Decode.h"

#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "OwnOutput.h"
#include "Progress.h"
#include "Report.h"
#include "TrackExtractor.h"
#include "WavWriter.h"
#include "framework/MediaDefs.h"
#include "framework/Properties.h"

namespace kzdecode {

using android::MediaBuffer;
using android::MediaSource;
using android::MetaData;
using android::sp;
using android::status_t;

namespace {

struct OutputFormat {
    int32_t sampleRate = 0;
    int32_t channels = 0;
};

OutputFormat formatOf(MediaSource* decoder) {
    OutputFormat format;
    sp<MetaData> meta = decoder->getFormat();
    if (meta != nullptr) {
        meta->findInt32(android::kKeySampleRate, &format.sampleRate);
        meta->findInt32(android::kKeyChannelCount, &format.channels);
    }
    return format;
}

std::string refusalReason(const std::string& name) {
    // A default no one sets tells an unset property from an empty one.
    static const char kUnset[] = "\x01unset";
    char value[PROPERTY_VALUE_MAX];
    property_get("media.decoder.cfg", value, kUnset);
    const bool set = strcmp(value, kUnset) != 0;
    std::string reason = "the plugin returned no decoder for \"" + name + "\": the name is ";
    if (set) {
        reason += std::string("not enabled by \"media.decoder.cfg\" (\"") + value +
                  "\") or not in the decoder table";
    } else {
        reason += "not in the decoder table (\"media.decoder.cfg\" is unset)";
    }
    return reason;
}

// The decoder's life from start to stop, with what it produced.
class DecodeRun {
public:
    DecodeRun(const CommandLine& line, const std::string& name, const sp<MediaSource>& decoder,
              int64_t durationUs)
        : mLine(line),
          mName(name),
          mDecoder(decoder),
          mProgress(!line.quiet, durationUs),
          mFrames(0),
          mStarted(false) {}

    ~DecodeRun() {
        if (mStarted) mDecoder->stop();
    }

    // Runs the decode; false after printing why it failed.
    bool run() {
        if (!mLine.output.empty() && !mWriter.open(mLine.output, &mError)) return fail();
        const status_t started = mDecoder->start();
        if (started != android::OK) {
            mError = "the " + mName + " decoder failed to start: " + describeStatus(started);
            return fail();
        }
        mStarted = true;
        mFormat = formatOf(mDecoder.get());
        mWriter.setFormat(mFormat.sampleRate, mFormat.channels);

        MediaSource::ReadOptions seek;
        if (mLine.seek) seek.setSeekTo(llround(mLine.seekSeconds * 1e6));
        const MediaSource::ReadOptions* options = mLine.seek ? &seek : nullptr;
        for (;;) {
            MediaBuffer* buffer = nullptr;
            const status_t err = mDecoder->read(&buffer, options);
            options = nullptr;
            if (err == android::OK) {
                if (!take(buffer)) return fail();
                continue;
            }
            if (mLine.trace) fprintf(ownOutput(), "%d -1 0\n", err);
            if (err == android::INFO_FORMAT_CHANGED) {
                if (!formatChanged()) return fail();
                continue;
            }
            if (err == android::ERROR_END_OF_STREAM) break;
            mError = "the " + mName + " decoder failed to read: " + describeStatus(err);
            return fail();
        }
        mProgress.finish();
        mDecoder->stop();
        mStarted = false;
        if (!mLine.output.empty() && !mWriter.finish(&mError)) return fail();
        return true;
    }

    int64_t frames() const { return mFrames; }
    OutputFormat format() const { return mFormat; }

private:
    bool take(MediaBuffer* buffer) {
        const size_t bytes = buffer->range_length();
        int64_t timeUs = -1;
        buffer->meta_data()->findInt64(android::kKeyTime, &timeUs);
        if (mLine.trace) fprintf(ownOutput(), "0 %" PRId64 " %zu\n", timeUs, bytes);
        bool ok = true;
        if (!mLine.output.empty() && bytes > 0) {
            ok =
                mWriter.append(static_cast<const uint8_t*>(buffer->data()) + buffer->range_offset(),
                               bytes, &mError);
        }
        buffer->release();
        if (mFormat.channels > 0) mFrames += bytes / (2 * static_cast<size_t>(mFormat.channels));
        mProgress.update(timeUs);
        return ok;
    }

    bool formatChanged() {
        const OutputFormat next = formatOf(mDecoder.get());
        const bool differs =
            next.sampleRate != mFormat.sampleRate || next.channels != mFormat.channels;
        if (differs && mWriter.dataBytes() > 0) {
            char text[200];
            snprintf(text, sizeof(text),
                     "the output format changed from %d Hz %d ch to %d Hz %d ch after audio was "
                     "written; one WAV file cannot hold both",
                     mFormat.sampleRate, mFormat.channels, next.sampleRate, next.channels);
            mError = text;
            return false;
        }
        mFormat = next;
        mWriter.setFormat(mFormat.sampleRate, mFormat.channels);
        return true;
    }

    bool fail() {
        mProgress.finish();
        if (mStarted) {
            mDecoder->stop();
            mStarted = false;
        }
        // What was decoded before the failure stays in a complete file.
        std::string ignored;
        if (mWriter.isOpen()) mWriter.finish(&ignored);
        fflush(ownOutput());
        printError(mError);
        return false;
    }

    const CommandLine& mLine;
    const std::string& mName;
    sp<MediaSource> mDecoder;
    WavWriter mWriter;
    Progress mProgress;
    OutputFormat mFormat;
    int64_t mFrames;
    bool mStarted;
    std::string mError;
};

}  // namespace

int decode(const CommandLine& line, CreateKzAudioDecoderFunc factory) {
    const auto began = std::chrono::steady_clock::now();
    std::string error;
    sp<kzhost::TrackExtractor> track =
        kzhost::TrackExtractor::open(line.input.c_str(), line.host, &error);
    if (track == nullptr) {
        printError(error);
        return kExitFailure;
    }
    const std::string name = line.decoder.empty() ? track->decoderName() : line.decoder;
    int64_t durationUs = 0;
    track->getFormat()->findInt64(android::kKeyDuration, &durationUs);

    sp<MediaSource> decoder = factory(track, name.c_str());
    if (decoder == nullptr) {
        printError(refusalReason(name));
        return kExitFailure;
    }
    const char* component = "";
    decoder->getFormat()->findCString(android::kKeyDecoderComponent, &component);
    const std::string componentName = component;

    DecodeRun decodeRun(line, name, decoder, durationUs);
    if (!decodeRun.run()) return kExitFailure;
    fflush(ownOutput());

    if (!line.quiet) {
        const double wallSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        printSummary(name, componentName, decodeRun.format().sampleRate,
                     decodeRun.format().channels, decodeRun.frames(), wallSeconds);
    }
    return kExitSuccess;
}

}  // namespace kzdecode
