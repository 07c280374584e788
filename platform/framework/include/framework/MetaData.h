#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/RefBase.h"

namespace android {

// Keys are four characters packed big-endian.
enum : uint32_t {
    kKeyMimeType = 0x6d696d65,          // 'mime' C string
    kKeyChannelCount = 0x2363686e,      // '#chn' int32
    kKeySampleRate = 0x73727465,        // 'srte' int32
    kKeyDuration = 0x64757261,          // 'dura' int64, microseconds
    kKeyDecoderComponent = 0x64656343,  // 'decC' C string
    kKeyTime = 0x74696d65,              // 'time' int64, microseconds
    kKeyWavInfo = 0x77617649,           // 'wavI' data
    kKeyESDS = 0x65736473,              // 'esds' data
    kKeyAacInfo = 0x61616369,           // 'aaci' data
    kKeyWmvTrackCnt = 0x77636e74,       // 'wcnt' int32
    kKeyWma3FirstPos = 0x77667374,      // 'wfst' int32
    kKeyWmaAudioStreamNo = 0x77617364,  // 'wasd' int32
};

// Type codes of the typed entries.
enum : uint32_t {
    TYPE_C_STRING = 0x63737472,  // 'cstr'
    TYPE_INT32 = 0x696e3332,     // 'in32'
    TYPE_INT64 = 0x696e3634,     // 'in64'
};

// A small typed dictionary. Setting a key that was used before reuses its
// storage, so re-stamping a recycled buffer's time never allocates.
class MetaData : public RefBase {
public:
    MetaData();

    void clear();
    bool remove(uint32_t key);

    bool setCString(uint32_t key, const char* value);
    bool setInt32(uint32_t key, int32_t value);
    bool setInt64(uint32_t key, int64_t value);
    bool setData(uint32_t key, uint32_t type, const void* data, size_t size);

    bool findCString(uint32_t key, const char** value) const;
    bool findInt32(uint32_t key, int32_t* value) const;
    bool findInt64(uint32_t key, int64_t* value) const;
    bool findData(uint32_t key, uint32_t* type, const void** data, size_t* size) const;

    bool hasData(uint32_t key) const;

protected:
    ~MetaData() override;

private:
    // Cleared or removed entries keep their key and storage so that the
    // next value under the same key reuses them.
    struct Entry {
        uint32_t key;
        uint32_t type;
        bool present;
        std::vector<uint8_t> bytes;
    };

    Entry* lookup(uint32_t key);
    const Entry* lookup(uint32_t key) const;
    Entry& slot(uint32_t key);

    std::vector<Entry> mEntries;
};

}  // namespace android
