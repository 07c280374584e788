/*
 * Builds input formats for WAV decoder tests: one function packs the format record byte by byte,
 * the other makes the track metadata that can carry it.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "TestBytes.h"
#include "framework/MetaData.h"

namespace kztest {

// The 20-byte WAV format record, little-endian.
inline Bytes wavInfo(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                     uint16_t blockAlign = 0, uint16_t samplesPerBlock = 0) {
    // Plain PCM arithmetic whatever the tag: 44100 Hz, 2 channels and 16 bits give 176400 bytes
    // per second.
    const uint32_t byteRate = rate * channels * bits / 8;
    // The fixed 2, 0 is the size of the extension, which holds samplesPerBlock alone.
    return {uint8_t(tag),
            uint8_t(tag >> 8),
            uint8_t(channels),
            uint8_t(channels >> 8),
            uint8_t(rate),
            uint8_t(rate >> 8),
            uint8_t(rate >> 16),
            uint8_t(rate >> 24),
            uint8_t(byteRate),
            uint8_t(byteRate >> 8),
            uint8_t(byteRate >> 16),
            uint8_t(byteRate >> 24),
            uint8_t(blockAlign),
            uint8_t(blockAlign >> 8),
            uint8_t(bits),
            uint8_t(bits >> 8),
            2,
            0,
            uint8_t(samplesPerBlock),
            uint8_t(samplesPerBlock >> 8)};
}

// A track format with channel count and rate, and the record when given.
inline android::sp<android::MetaData> trackFormat(int32_t channels, int32_t rate,
                                                  const Bytes* info = nullptr) {
    android::sp<android::MetaData> format = new android::MetaData;
    format->setInt32(android::kKeyChannelCount, channels);
    format->setInt32(android::kKeySampleRate, rate);
    // With a null info the key stays unset. The record is not compared with channels and rate, so
    // a test can make them disagree.
    if (info) format->setData(android::kKeyWavInfo, 0x77617649, info->data(), info->size());
    return format;
}

}  // namespace kztest
