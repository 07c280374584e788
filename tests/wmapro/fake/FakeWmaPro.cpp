/*
 * Answers the WMA Pro entry points without a codec: a call is logged through record, then answered
 * from the settings in Behaviour. One shared State holds those settings, the log and the count of
 * open handles, which newHandle raises and endHandle lowers. Tests call reset first, since it also
 * restores the default settings.
 */
#include <cstring>

#include "FakeWmaProState.h"

namespace fakewmapro {

namespace {

struct State {
    Behaviour behaviour;
    std::vector<Call> calls;
    int liveHandles = 0;
    int handleToken = 0;  // handles point here
};

State& state() {
    static State s;
    return s;
}

}  // namespace

Behaviour& behaviour() { return state().behaviour; }
const std::vector<Call>& calls() { return state().calls; }
int liveHandles() { return state().liveHandles; }

size_t countOf(Entry entry) {
    size_t n = 0;
    for (const Call& c : state().calls) n += c.entry == entry ? 1 : 0;
    return n;
}

void reset() {
    state().behaviour = Behaviour();
    state().calls.clear();
    // Room for 16384 calls, so push_back does not reallocate until the log outgrows that.
    state().calls.reserve(1 << 14);
    // Handles still open are forgotten; ending one after this takes the count to -1.
    state().liveHandles = 0;
}

void record(Entry entry, const uint8_t* bytes, int32_t length, WmaProHandle handle) {
    Call c{entry, length, {}, 0, bytes == nullptr, handle};
    if (bytes != nullptr && length > 0) {
        // Of 36 bytes, head keeps bytes 0 to 7 and last keeps byte 35; with 3 bytes, the rest of
        // head stays zero.
        memcpy(c.head, bytes, length < 8 ? length : 8);
        c.last = bytes[length - 1];
    }
    state().calls.push_back(c);
}

void endHandle() { --state().liveHandles; }

WmaProHandle newHandle() {
    ++state().liveHandles;
    // Every handle is the same address, so only the count tells how many are open.
    return &state().handleToken;
}

}  // namespace fakewmapro

using namespace fakewmapro;

extern "C" int32_t InitWmaPro(const uint8_t* header, int32_t headerLength, int32_t* headerBytesUsed,
                              WmaProHandle* handle) {
    record(Entry::kInit, header, headerLength, nullptr);
    *headerBytesUsed = behaviour().initOutLength;
    *handle = behaviour().giveHandle ? newHandle() : nullptr;
    return behaviour().initResult;
}

extern "C" int32_t SetAudioStreamNo(int32_t streamNumber, WmaProHandle handle) {
    record(Entry::kSetStreamNo, nullptr, 0, handle);
    // Replaces the 0 just recorded.
    state().calls.back().length = streamNumber;
    return 0;
}

extern "C" int32_t DecodeWmaPro(const uint8_t* payload, int32_t payloadLength, int16_t* pcm,
                                int32_t* pcmBytes, int32_t* channels, WmaProHandle handle) {
    // A device library may read the payload before it looks at the length:
    // a null or unreadable address faults here, whatever the length.
    const volatile uint8_t firstByte = *payload;
    (void)firstByte;
    record(Entry::kDecode, payload, payloadLength, handle);
    const int32_t reported = behaviour().pcmBytes;
    int32_t written = reported < kWmaProPcmCapacity ? reported : kWmaProPcmCapacity;
    // A negative count would become a huge size in memset.
    if (written < 0) written = 0;
    memset(pcm, payload != nullptr && payloadLength > 0 ? payload[0] : 0, written);
    *pcmBytes = reported;
    *channels = 2;
    return 0;
}
