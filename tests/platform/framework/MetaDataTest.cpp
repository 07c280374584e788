/*
 * Checks a store of typed values under 32-bit keys. An entry is found when both its key and its
 * type match, and setting a key again replaces the old value. The tests also cover the numeric
 * values of the keys, raw data with a type code of its own, and removal.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "framework/MetaData.h"

using namespace android;

namespace {

TEST(MetaDataTest, KeysArePackedFourCharacterCodes) {
    EXPECT_EQ(0x6d696d65u, kKeyMimeType);
    struct Row {
        uint32_t key;
        const char* code;
    };
    const Row rows[] = {
        {kKeyMimeType, "mime"},         {kKeyChannelCount, "#chn"},
        {kKeySampleRate, "srte"},       {kKeyDuration, "dura"},
        {kKeyDecoderComponent, "decC"}, {kKeyTime, "time"},
        {kKeyWavInfo, "wavI"},          {kKeyESDS, "esds"},
        {kKeyAacInfo, "aaci"},          {kKeyWmvTrackCnt, "wcnt"},
        {kKeyWma3FirstPos, "wfst"},     {kKeyWmaAudioStreamNo, "wasd"},
    };
    for (const Row& row : rows) {
        // The first character goes into the top byte, so "mime" gives 0x6d696d65. The cast to
        // uint8_t comes before the widening, so a char with its top bit set could not spread ones
        // into the higher bytes.
        const uint32_t packed = (uint32_t(uint8_t(row.code[0])) << 24) |
                                (uint32_t(uint8_t(row.code[1])) << 16) |
                                (uint32_t(uint8_t(row.code[2])) << 8) | uint8_t(row.code[3]);
        EXPECT_EQ(packed, row.key) << row.code;
    }
}

TEST(MetaDataTest, TypedEntriesAreFoundOnlyWithTheirType) {
    sp<MetaData> meta = new MetaData;
    // The setter returns whether the key was already there: false for the first call, true for the
    // second.
    EXPECT_FALSE(meta->setInt32(kKeyChannelCount, 2));
    EXPECT_TRUE(meta->setInt32(kKeyChannelCount, 6));  // replaced
    meta->setInt64(kKeyDuration, 1234567890123LL);
    meta->setCString(kKeyMimeType, "audio/raw");

    int32_t channels = 0;
    int64_t duration = 0;
    const char* mime = nullptr;
    ASSERT_TRUE(meta->findInt32(kKeyChannelCount, &channels));
    EXPECT_EQ(6, channels);
    ASSERT_TRUE(meta->findInt64(kKeyDuration, &duration));
    EXPECT_EQ(1234567890123LL, duration);
    ASSERT_TRUE(meta->findCString(kKeyMimeType, &mime));
    EXPECT_STREQ("audio/raw", mime);

    // The first two lookups use stored keys with the wrong type, the third a key that was not set.
    EXPECT_FALSE(meta->findInt64(kKeyChannelCount, &duration));
    EXPECT_FALSE(meta->findInt32(kKeyDuration, &channels));
    EXPECT_FALSE(meta->findInt32(kKeySampleRate, &channels));
}

TEST(MetaDataTest, DataKeepsItsTypeCodeAndBytes) {
    sp<MetaData> meta = new MetaData;
    // The zero in the middle would end a copy that treated the data as a string.
    const uint8_t blob[] = {1, 2, 3, 0, 5};
    meta->setData(kKeyWavInfo, 0x12345678, blob, sizeof(blob));
    uint32_t type = 0;
    const void* data = nullptr;
    size_t size = 0;
    ASSERT_TRUE(meta->findData(kKeyWavInfo, &type, &data, &size));
    EXPECT_EQ(0x12345678u, type);
    ASSERT_EQ(sizeof(blob), size);
    EXPECT_EQ(0, memcmp(blob, data, size));
}

TEST(MetaDataTest, ClearAndRemoveHideEntries) {
    sp<MetaData> meta = new MetaData;
    meta->setInt64(kKeyTime, 5);
    meta->setInt32(kKeySampleRate, 44100);
    EXPECT_TRUE(meta->remove(kKeySampleRate));
    // The second removal finds nothing and reports that with false.
    EXPECT_FALSE(meta->remove(kKeySampleRate));
    int32_t rate;
    EXPECT_FALSE(meta->findInt32(kKeySampleRate, &rate));
    meta->clear();
    int64_t time;
    EXPECT_FALSE(meta->findInt64(kKeyTime, &time));
    // The store must stay usable after a clear.
    meta->setInt64(kKeyTime, 7);
    ASSERT_TRUE(meta->findInt64(kKeyTime, &time));
    EXPECT_EQ(7, time);
}

}  // namespace
