/*
 * Plays a list of steps to a decoder under test and logs what the decoder asks for. A read takes
 * the next step, copies its bytes into a pooled buffer and hands it out with the source as
 * observer, so that its release comes back through signalBufferReturned() and frees the slot for a
 * later read. Steps and seek targets have to be registered before the reads that depend on them.
 */
#include "ScriptedSource.h"

#include <cstring>

#include "framework/MediaBufferGroup.h"

using namespace android;

namespace kztest {

Step Step::buffer(std::vector<uint8_t> bytes) {
    Step s;
    s.bytes = std::move(bytes);
    return s;
}

Step Step::timed(std::vector<uint8_t> bytes, int64_t timeUs) {
    Step s = buffer(std::move(bytes));
    s.hasTime = true;
    s.timeUs = timeUs;
    return s;
}

Step Step::fail(status_t status) {
    Step s;
    s.status = status;
    return s;
}

ScriptedSource::ScriptedSource(const sp<MetaData>& format) : mFormat(format) {
    // Room for 65536 calls, so that logging a read does not itself allocate in tests that count
    // allocations.
    mReads.reserve(1 << 16);
}

ScriptedSource::~ScriptedSource() {
    for (size_t i = 0; i < mPool.size(); ++i) {
        // A buffer still held by a decoder is left to its release.
        if (mPoolFree[i]) {
            // The observer is cleared first, so that release() has no one to notify while this
            // object is being destroyed.
            mPool[i]->setObserver(nullptr);
            mPool[i]->release();
        } else {
            mPool[i]->setObserver(nullptr);
        }
    }
}

void ScriptedSource::add(Step step) { mSteps.push_back(std::move(step)); }

void ScriptedSource::onSeek(int64_t timeUs, size_t index) {
    mSeekTargets.emplace_back(timeUs, index);
}

status_t ScriptedSource::start(MetaData*) {
    ++mStartCount;
    return OK;
}

status_t ScriptedSource::stop() {
    ++mStopCount;
    return OK;
}

sp<MetaData> ScriptedSource::getFormat() { return mFormat; }

MediaBuffer* ScriptedSource::freeBuffer(size_t capacity) {
    // First fit: mPool and mPoolFree run in parallel, and a free buffer that is too small is
    // passed over, not grown.
    for (size_t i = 0; i < mPool.size(); ++i) {
        if (mPoolFree[i] && mPool[i]->size() >= capacity) {
            mPoolFree[i] = false;
            return mPool[i];
        }
    }
    MediaBuffer* buffer = new MediaBuffer(capacity);
    buffer->setObserver(this);
    mPool.push_back(buffer);
    mPoolFree.push_back(false);
    return buffer;
}

status_t ScriptedSource::read(MediaBuffer** out, const ReadOptions* options) {
    *out = nullptr;
    ReadCall call{false, -1};
    int64_t seekTimeUs;
    ReadOptions::SeekMode mode;
    if (options && options->getSeekTo(&seekTimeUs, &mode)) {
        call = {true, seekTimeUs};
        for (const auto& target : mSeekTargets) {
            // Without a break, the last target registered for a time wins.
            if (target.first == seekTimeUs) mNext = target.second;
        }
    }
    mReads.push_back(call);

    if (mNext >= mSteps.size()) return ERROR_END_OF_STREAM;
    // A failing step is used up too, so the read after it goes on with the next step.
    const Step& step = mSteps[mNext++];
    if (step.status != OK) return step.status;

    MediaBuffer* buffer = freeBuffer(step.bytes.size());
    buffer->reset();
    // An empty vector may give a null data(), which memcpy must not get even for zero bytes.
    if (!step.bytes.empty()) memcpy(buffer->data(), step.bytes.data(), step.bytes.size());
    buffer->set_range(0, step.bytes.size());
    if (step.hasTime) buffer->meta_data()->setInt64(kKeyTime, step.timeUs);
    ++mOutstanding;
    *out = buffer;
    return OK;
}

void ScriptedSource::signalBufferReturned(MediaBuffer* buffer) {
    for (size_t i = 0; i < mPool.size(); ++i) {
        if (mPool[i] == buffer) mPoolFree[i] = true;
    }
    --mOutstanding;
}

}  // namespace kztest
