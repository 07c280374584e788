// A stand-in plugin for testing how kzdecode drives a decoder. The decoder
// name picks a script of read results; the decoder checks the host's side
// of the contract as it goes and reports what it saw on stderr when it is
// destroyed, one line: "scripted: starts=.. stops=.. reads=.. seeks=..
// late_seeks=.. unreleased=.. formats_after_change=..".

#include <cstdio>
#include <cstring>
#include <vector>

#include "KzAudioDecoder.h"
#include "framework/MediaBufferGroup.h"
#include "framework/MediaDefs.h"

namespace {

using android::MediaBuffer;
using android::MediaBufferGroup;
using android::MediaSource;
using android::MetaData;
using android::sp;
using android::status_t;

// One result of read: a buffer of `frames` frames (samples count up from
// where the last buffer stopped), or a status; a format change first moves
// the output format to `rate`/`channels`.
struct Step {
    status_t status;
    int frames;
    int32_t rate;
    int32_t channels;
};

struct Script {
    const char* name;
    status_t startStatus;
    std::vector<Step> steps;
};

const Script kScripts[] = {
    {"PLAIN",
     android::OK,
     {{android::OK, 1000, 0, 0}, {android::OK, 1000, 0, 0}, {android::OK, 500, 0, 0}}},
    {"CHANGE_FIRST",
     android::OK,
     {{android::INFO_FORMAT_CHANGED, 0, 8000, 1},
      {android::OK, 800, 0, 0},
      {android::OK, 300, 0, 0}}},
    {"CHANGE_AFTER_AUDIO",
     android::OK,
     {{android::OK, 1000, 0, 0},
      {android::INFO_FORMAT_CHANGED, 0, 22050, 2},
      {android::OK, 10, 0, 0}}},
    {"START_FAILS", android::ERROR_UNSUPPORTED, {}},
    {"READ_FAILS", android::OK, {{android::OK, 700, 0, 0}, {android::UNKNOWN_ERROR, 0, 0, 0}}},
};

class ScriptedDecoder : public MediaSource {
public:
    explicit ScriptedDecoder(const Script& script) : mScript(script), mMeta(new MetaData) {
        mMeta->setCString(android::kKeyMimeType, android::MEDIA_MIMETYPE_AUDIO_RAW);
        mMeta->setInt32(android::kKeySampleRate, 44100);
        mMeta->setInt32(android::kKeyChannelCount, 2);
        mMeta->setCString(android::kKeyDecoderComponent, "ScriptedDecoder");
    }

    status_t start(MetaData*) override {
        ++mStarts;
        if (mScript.startStatus != android::OK) return mScript.startStatus;
        mGroup = new MediaBufferGroup;
        mGroup->add_buffer(new MediaBuffer(1 << 16));
        return android::OK;
    }

    status_t stop() override {
        ++mStops;
        delete mGroup;
        mGroup = nullptr;
        mLast = nullptr;
        return android::OK;
    }

    sp<MetaData> getFormat() override {
        if (mChangePending) {
            mChangePending = false;
            ++mFormatsAfterChange;
        }
        return mMeta;
    }

    status_t read(MediaBuffer** out, const ReadOptions* options) override {
        *out = nullptr;
        int64_t seekTimeUs;
        ReadOptions::SeekMode mode;
        if (options && options->getSeekTo(&seekTimeUs, &mode)) {
            ++(mReads == 0 ? mSeeks : mLateSeeks);
        }
        ++mReads;
        // Traces on standard output, as the WMA layers do.
        printf("scripted read %d\n", mReads);
        // The one output buffer must be back before the next read; the
        // framework's group would wait for it forever.
        if (mLast && mLast->refcount() > 0) {
            ++mUnreleased;
            return android::UNKNOWN_ERROR;
        }
        if (mNext >= mScript.steps.size()) return android::ERROR_END_OF_STREAM;
        const Step& step = mScript.steps[mNext++];
        if (step.status == android::INFO_FORMAT_CHANGED) {
            mMeta->setInt32(android::kKeySampleRate, step.rate);
            mMeta->setInt32(android::kKeyChannelCount, step.channels);
            mChangePending = true;
        }
        if (step.status != android::OK) return step.status;

        int32_t channels = 0;
        int32_t rate = 0;
        mMeta->findInt32(android::kKeyChannelCount, &channels);
        mMeta->findInt32(android::kKeySampleRate, &rate);
        MediaBuffer* buffer = nullptr;
        mGroup->acquire_buffer(&buffer);
        int16_t* samples = static_cast<int16_t*>(buffer->data());
        const size_t count = static_cast<size_t>(step.frames) * channels;
        for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(mSample++);
        buffer->set_range(0, count * 2);
        buffer->meta_data()->setInt64(android::kKeyTime, mFrames * 1000000 / rate);
        mFrames += step.frames;
        mLast = buffer;
        *out = buffer;
        return android::OK;
    }

protected:
    ~ScriptedDecoder() override {
        if (mGroup) stop();
        fprintf(stderr,
                "scripted: starts=%d stops=%d reads=%d seeks=%d late_seeks=%d unreleased=%d "
                "formats_after_change=%d\n",
                mStarts, mStops, mReads, mSeeks, mLateSeeks, mUnreleased, mFormatsAfterChange);
    }

private:
    const Script& mScript;
    sp<MetaData> mMeta;
    MediaBufferGroup* mGroup = nullptr;
    MediaBuffer* mLast = nullptr;
    size_t mNext = 0;
    int64_t mFrames = 0;
    int mSample = 0;
    bool mChangePending = false;
    int mStarts = 0;
    int mStops = 0;
    int mReads = 0;
    int mSeeks = 0;
    int mLateSeeks = 0;
    int mUnreleased = 0;
    int mFormatsAfterChange = 0;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) sp<MediaSource> CreateKzAudioDecoder(
    const sp<MediaSource>&, const char* name) {
    for (const Script& script : kScripts) {
        if (strcmp(script.name, name) == 0) return new ScriptedDecoder(script);
    }
    return nullptr;
}
