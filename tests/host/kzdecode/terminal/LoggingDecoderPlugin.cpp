// A stand-in plugin for testing where kzdecode routes the framework log.
// Its one decoder logs a line at each priority when it starts, then hands
// out two buffers of 100 silent frames, logging a line for each. The decoder name picks what the
// first read does besides: "LOGS" nothing, "CHECKS" fails a check as a
// decoder does when its host breaks the contract, "THROWS" throws as an
// unchecked allocation does.

#include <cstring>
#include <stdexcept>

#include "KzAudioDecoder.h"
#include "framework/Log.h"
#include "framework/MediaBufferGroup.h"
#include "framework/MediaDefs.h"

namespace {

using android::MediaBuffer;
using android::MediaBufferGroup;
using android::MediaSource;
using android::MetaData;
using android::sp;
using android::status_t;

const char kTag[] = "LoggingDecoder";
constexpr int kFramesPerBuffer = 100;
constexpr int kBuffers = 2;

enum class FirstRead { kDecodes, kChecks, kThrows };

class LoggingDecoder : public MediaSource {
public:
    explicit LoggingDecoder(FirstRead firstRead) : mFirstRead(firstRead), mMeta(new MetaData) {
        mMeta->setCString(android::kKeyMimeType, android::MEDIA_MIMETYPE_AUDIO_RAW);
        mMeta->setInt32(android::kKeySampleRate, 44100);
        mMeta->setInt32(android::kKeyChannelCount, 2);
        mMeta->setCString(android::kKeyDecoderComponent, kTag);
    }

    status_t start(MetaData*) override {
        __android_log_print(KZ_LOG_DEBUG, kTag, "a debug line");
        __android_log_print(KZ_LOG_INFO, kTag, "an info line\n");
        __android_log_print(KZ_LOG_WARN, kTag, "a warning line");
        __android_log_print(KZ_LOG_ERROR, kTag, "an error line");
        mGroup = new MediaBufferGroup;
        mGroup->add_buffer(new MediaBuffer(kFramesPerBuffer * 4));
        return android::OK;
    }

    status_t stop() override {
        delete mGroup;
        mGroup = nullptr;
        return android::OK;
    }

    sp<MetaData> getFormat() override { return mMeta; }

    status_t read(MediaBuffer** out, const ReadOptions*) override {
        *out = nullptr;
        if (mFirstRead == FirstRead::kChecks) {
            __android_log_assert("!(mStarted)", kTag, "LoggingDecoder:7 CHECK(mStarted) failed.");
        }
        if (mFirstRead == FirstRead::kThrows) {
            throw std::length_error("cannot create std::vector larger than max_size()");
        }
        if (mReads == kBuffers) return android::ERROR_END_OF_STREAM;
        MediaBuffer* buffer = nullptr;
        mGroup->acquire_buffer(&buffer);
        memset(buffer->data(), 0, kFramesPerBuffer * 4);
        buffer->set_range(0, kFramesPerBuffer * 4);
        buffer->meta_data()->setInt64(android::kKeyTime,
                                      mReads * int64_t{kFramesPerBuffer} * 1000000 / 44100);
        __android_log_print(KZ_LOG_INFO, kTag, "handed out buffer %d", mReads);
        ++mReads;
        *out = buffer;
        return android::OK;
    }

protected:
    ~LoggingDecoder() override { stop(); }

private:
    FirstRead mFirstRead;
    sp<MetaData> mMeta;
    MediaBufferGroup* mGroup = nullptr;
    int mReads = 0;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) sp<MediaSource> CreateKzAudioDecoder(
    const sp<MediaSource>&, const char* name) {
    const struct {
        const char* name;
        FirstRead firstRead;
    } kNames[] = {
        {"LOGS", FirstRead::kDecodes},
        {"CHECKS", FirstRead::kChecks},
        {"THROWS", FirstRead::kThrows},
    };
    for (const auto& entry : kNames) {
        if (strcmp(entry.name, name) == 0) return new LoggingDecoder(entry.firstRead);
    }
    return nullptr;
}
