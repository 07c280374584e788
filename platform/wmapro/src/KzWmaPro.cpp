/*
 * Puts a C interface over WmaProSession. The handle is the session pointer itself: InitWmaPro
 * creates it, DecodeWmaPro casts it back and EndWmaPro deletes it, after which it must not be used
 * again.
 */
#include "wmapro/KzWmaPro.h"

#include "WmaProHeader.h"
#include "WmaProSession.h"

// C linkage keeps the names unmangled for lookup by name, and default visibility exports them even
// when the library is built with hidden symbols.
#define KZ_WMAPRO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int32_t kHighestStreamNumber = 127;

}  // namespace

KZ_WMAPRO_EXPORT int32_t InitWmaPro(const uint8_t* header, int32_t headerLength,
                                    int32_t* headerBytesUsed, WmaProHandle* handle) {
    if (handle == nullptr || headerBytesUsed == nullptr) return kWmaProBadArgument;
    *handle = nullptr;
    *headerBytesUsed = 0;
    if (header == nullptr || headerLength < 0) return kWmaProBadArgument;

    tWmaProHeader description;
    if (!WmaProParseHeader(header, headerLength, &description)) return kWmaProBadHeader;
    WmaProSession* session = WmaProSession::open(description);
    // A null session carries no reason, so each failure to open is reported as a bad header.
    if (session == nullptr) return kWmaProBadHeader;
    *handle = session;
    *headerBytesUsed = kWaveFormatExSize + description.codecBytesLength;
    return kWmaProOk;
}

KZ_WMAPRO_EXPORT int32_t SetAudioStreamNo(int32_t streamNumber, WmaProHandle handle) {
    // The number is checked but not stored, so this call changes nothing in the session.
    if (handle == nullptr) return kWmaProNoHandle;
    if (streamNumber < 1 || streamNumber > kHighestStreamNumber) return kWmaProBadArgument;
    return kWmaProOk;
}

KZ_WMAPRO_EXPORT int32_t DecodeWmaPro(const uint8_t* payload, int32_t payloadLength, int16_t* pcm,
                                      int32_t* pcmBytes, int32_t* channels, WmaProHandle handle) {
    // Cleared before the checks, so a refused call reports no PCM. Each pointer needs its own test
    // here because the null check comes later.
    if (pcmBytes != nullptr) *pcmBytes = 0;
    if (channels != nullptr) *channels = 0;
    if (handle == nullptr) return kWmaProNoHandle;
    if (pcm == nullptr || pcmBytes == nullptr || channels == nullptr || payloadLength < 0 ||
        (payload == nullptr && payloadLength > 0)) {
        return kWmaProBadArgument;
    }
    WmaProSession* session = static_cast<WmaProSession*>(handle);
    *pcmBytes = session->decode(payload, payloadLength, pcm, kWmaProPcmCapacity);
    *channels = session->outputChannels();
    return kWmaProOk;
}

KZ_WMAPRO_EXPORT int32_t EndWmaPro(WmaProHandle handle) {
    if (handle == nullptr) return kWmaProNoHandle;
    delete static_cast<WmaProSession*>(handle);
    return kWmaProOk;
}
