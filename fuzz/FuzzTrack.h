#pragma once

#include <cstdint>
#include <vector>

#include "framework/MediaSource.h"

namespace kzfuzz {

// A track source built from fuzzer bytes: first its format (channel count,
// rate and, as flags say, the codec keys every decoder reads), then a script
// of buffers, seek requests and failures. It keeps the host's side of the
// contract: seek times are never negative and the buffers served during a
// read that carries a seek always carry a time.
//
// Layout: flags u8, channels u8, rate u32, then per flag bit
//   0 kKeyWavInfo (u8 length, bytes)   1 kKeyESDS (u16 length, bytes)
//   2 kKeyAacInfo (u16 length, bytes)  3 kKeyDuration (u32)
//   4 kKeyWmvTrackCnt u8, kKeyWma3FirstPos u32, kKeyWmaAudioStreamNo u8
// then events until the end, each a kind byte:
//   0..4 timed buffer (u16 length, u32 time in ms, bytes)
//   5    untimed buffer (u16 length, bytes)
//   6    seek request (u32 time in ms) for the host's next read
//   7    the source fails with end of stream
class FuzzTrack : public android::MediaSource {
public:
    // `requiredKeys` are flag bits set whatever the bytes say: the keys a
    // host always gives a track of the decoder under test.
    FuzzTrack(const uint8_t* data, size_t size, uint8_t requiredKeys = 0);

    // Called before each of the host's reads: true, with the time, when that
    // read carries a seek. Every buffer served during a seeking read is timed.
    bool takeSeekRequest(int64_t* timeUs);

    // True once a read has found the script used up: every later read ends
    // the stream too.
    bool ended() const { return mEnded; }

    android::status_t start(android::MetaData* params = nullptr) override;
    android::status_t stop() override;
    android::sp<android::MetaData> getFormat() override;
    android::status_t read(android::MediaBuffer** out,
                           const ReadOptions* options = nullptr) override;

private:
    struct Event {
        enum Kind { kBuffer, kSeek, kFail } kind;
        std::vector<uint8_t> bytes;
        bool hasTime;
        int64_t timeUs;
    };

    android::sp<android::MetaData> mFormat;
    std::vector<Event> mEvents;
    size_t mNext;
    bool mSeekingRead;
    bool mEnded;
};

}  // namespace kzfuzz
