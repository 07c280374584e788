/*
 * Decodes the input into a track format and an event list up front, then replays the list through
 * one index that takeSeekRequest and read share. The host asks takeSeekRequest before each read,
 * and the answer decides whether an untimed buffer still gets a time.
 */
#include "FuzzTrack.h"

#include <cstring>

#include "FuzzInput.h"

using namespace android;

namespace kzfuzz {

FuzzTrack::FuzzTrack(const uint8_t* data, size_t size, uint8_t requiredKeys)
    : mFormat(new MetaData), mNext(0), mSeekingRead(false), mEnded(false) {
    FuzzInput in(data, size);
    // Required bits are ORed in, so their fields are taken from the input even when the flag byte
    // leaves them clear.
    const uint8_t flags = in.u8() | requiredKeys;
    mFormat->setInt32(kKeyChannelCount, in.u8());
    mFormat->setInt32(kKeySampleRate, static_cast<int32_t>(in.u32()));
    size_t got;
    if (flags & 1) {
        const uint8_t* p = in.bytes(in.u8(), &got);
        mFormat->setData(kKeyWavInfo, 0, p, got);
    }
    if (flags & 2) {
        const uint8_t* p = in.bytes(in.u16(), &got);
        mFormat->setData(kKeyESDS, 0, p, got);
    }
    if (flags & 4) {
        const uint8_t* p = in.bytes(in.u16(), &got);
        mFormat->setData(kKeyAacInfo, 0, p, got);
    }
    // Widened before scaling, so the largest value, 4294967295 ms, stays positive as 4294967295000
    // us.
    if (flags & 8) mFormat->setInt64(kKeyDuration, static_cast<int64_t>(in.u32()) * 1000);
    if (flags & 16) {
        mFormat->setInt32(kKeyWmvTrackCnt, in.u8());
        mFormat->setInt32(kKeyWma3FirstPos, static_cast<int32_t>(in.u32()));
        mFormat->setInt32(kKeyWmaAudioStreamNo, in.u8());
    }

    while (!in.empty()) {
        // Only the low three bits count: 13 gives 5, an untimed buffer.
        const uint8_t kind = in.u8() & 7;
        Event e{Event::kBuffer, {}, false, 0};
        if (kind <= 5) {
            const uint16_t length = in.u16();
            if (kind < 5) {
                e.hasTime = true;
                e.timeUs = static_cast<int64_t>(in.u32()) * 1000;
            }
            const uint8_t* p = in.bytes(length, &got);
            e.bytes.assign(p, p + got);
        } else if (kind == 6) {
            e.kind = Event::kSeek;
            e.timeUs = static_cast<int64_t>(in.u32()) * 1000;
        } else {
            e.kind = Event::kFail;
        }
        mEvents.push_back(std::move(e));
    }
}

bool FuzzTrack::takeSeekRequest(int64_t* timeUs) {
    // Set afresh on each call, so it holds for all reads until the next one. An event of another
    // kind stays in place for read.
    mSeekingRead = mNext < mEvents.size() && mEvents[mNext].kind == Event::kSeek;
    if (mSeekingRead) *timeUs = mEvents[mNext++].timeUs;
    return mSeekingRead;
}

status_t FuzzTrack::start(MetaData*) { return OK; }

status_t FuzzTrack::stop() { return OK; }

sp<MetaData> FuzzTrack::getFormat() { return mFormat; }

status_t FuzzTrack::read(MediaBuffer** out, const ReadOptions*) {
    *out = nullptr;
    // Seek requests are the host's to make; the source skips those it meets.
    while (mNext < mEvents.size() && mEvents[mNext].kind == Event::kSeek) ++mNext;
    if (mNext >= mEvents.size()) {
        mEnded = true;
        return ERROR_END_OF_STREAM;
    }
    const Event& e = mEvents[mNext++];
    // Same status as the end of the script, but mEnded stays false because later events can still
    // be served.
    if (e.kind == Event::kFail) return ERROR_END_OF_STREAM;

    MediaBuffer* buffer = new MediaBuffer(e.bytes.size());
    if (!e.bytes.empty()) memcpy(buffer->data(), e.bytes.data(), e.bytes.size());
    // An untimed buffer served during a seeking read gets time 0.
    if (e.hasTime || mSeekingRead) {
        buffer->meta_data()->setInt64(kKeyTime, e.hasTime ? e.timeUs : 0);
    }
    *out = buffer;
    return OK;
}

}  // namespace kzfuzz
