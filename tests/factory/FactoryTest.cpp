#include <gtest/gtest.h>

#include <string>

#include "KzAudioDecoder.h"
#include "LogCapture.h"
#include "ScriptedSource.h"
#include "framework/Properties.h"

using namespace android;

namespace {

const char* kTag = "KzAudioDecoderInterface";

// Decoders CHECK the sample rate, and some the channel count, on construction; a track without
// these keys would abort the test instead of failing a case.
sp<MediaSource> trackSource() {
    sp<MetaData> format = new MetaData;
    format->setInt32(kKeyChannelCount, 2);
    format->setInt32(kKeySampleRate, 44100);
    return new kztest::ScriptedSource(format);
}

// A refusal gives "null" and a decoder without a component name gives "?", so the two failures
// look different in a message and neither dereferences a null pointer.
std::string componentOf(const sp<MediaSource>& decoder) {
    if (decoder == nullptr) return "null";
    const char* component = nullptr;
    if (!decoder->getFormat()->findCString(kKeyDecoderComponent, &component)) return "?";
    return component;
}

struct FactoryCase {
    const char* property;  // null: unset
    const char* name;
    const char* expected;  // component of the decoder made, or "null"
};

void PrintTo(const FactoryCase& c, std::ostream* os) {
    *os << "property " << (c.property ? c.property : "(unset)") << ", name \"" << c.name << "\"";
}

class FactoryTest : public ::testing::TestWithParam<FactoryCase> {
protected:
    // Cleared on both sides of a case: a leftover value would disable names that the rows with an
    // unset property expect to work.
    void SetUp() override { kzprop::clearAll(); }
    void TearDown() override { kzprop::clearAll(); }
};

TEST_P(FactoryTest, PropertyAndNameSelectTheDecoder) {
    const FactoryCase& c = GetParam();
    if (c.property) kzprop::set("media.decoder.cfg", c.property);
    // With "AAC,WAV" set, asking for "WMA" finds no such text in the property, so the factory
    // returns null and componentOf gives "null".
    EXPECT_EQ(c.expected, componentOf(CreateKzAudioDecoder(trackSource(), c.name)));
}

// clang-format off
const FactoryCase kCases[] = {
    // Unset property: every name in the table is enabled.
    {nullptr, "WMAPRO", "WMAPRODecoder"},
    {nullptr, "WMA", "WMADecoder"},
    {nullptr, "WAV", "WAVDecoder"},
    {nullptr, "AAC", "AACDecoder"},
    // An empty value reads as an unset one.
    {"", "WAV", "WAVDecoder"},
    {"", "WMAPRO", "WMAPRODecoder"},
    // "WMA" occurs in "WMAPRO", so it is enabled too; the others are not.
    {"WMAPRO", "WMAPRO", "WMAPRODecoder"},
    {"WMAPRO", "WMA", "WMADecoder"},
    {"WMAPRO", "WAV", "null"},
    {"WMAPRO", "AAC", "null"},
    {"WMA", "WMAPRO", "null"},
    // A free-form list: any separator, or none.
    {"AAC,WAV", "AAC", "AACDecoder"},
    {"AAC,WAV", "WAV", "WAVDecoder"},
    {"AAC,WAV", "WMA", "null"},
    {"AAC,WAV", "WMAPRO", "null"},
    {"WAVAAC", "WAV", "WAVDecoder"},
    {"AAC", "WAV", "null"},
    // Case matters, and only exact names are in the table.
    {"wav", "WAV", "null"},
    {nullptr, "wav", "null"},
    {"wav,WAV", "wav", "null"},
    {nullptr, "WA", "null"},
    {"WAV", "WA", "null"},
    {nullptr, "", "null"},
    {nullptr, "MP3", "null"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Names, FactoryTest, ::testing::ValuesIn(kCases));

TEST(FactoryLogTest, BothLinesInOrderForADecoderAndOnlyTheFirstForARefusal) {
    kzprop::clearAll();
    // The capture has to exist before the call whose lines it collects.
    kztest::LogCapture capture;
    ASSERT_NE(nullptr, CreateKzAudioDecoder(trackSource(), "WAV"));
    EXPECT_EQ((std::vector<std::string>{"4 create Kz audio Decoder WAV in",
                                        "4 kz_audio return WAV decoder"}),
              capture.withTag(kTag));

    // Drops the two lines of the first half, so that the comparison below sees those of the
    // refused call alone.
    capture.clear();
    kzprop::set("media.decoder.cfg", "AAC");
    EXPECT_EQ(nullptr, CreateKzAudioDecoder(trackSource(), "WAV"));
    EXPECT_EQ(std::vector<std::string>{"4 create Kz audio Decoder WAV in"}, capture.withTag(kTag));
    kzprop::clearAll();
}

TEST(FactoryLengthTest, NamesOfNinetyTwoCharactersOrMoreAreRefused) {
    kzprop::clearAll();
    // 91 characters fit the property buffer with the terminator: the name
    // is looked up (and found in no entry); 92 do not fit.
    for (size_t length : {91u, 92u, 200u}) {
        const std::string name(length, 'W');
        kztest::LogCapture capture;
        EXPECT_EQ(nullptr, CreateKzAudioDecoder(trackSource(), name.c_str())) << length;
        // One line means the call was logged on entry and no decoder was announced, both for the
        // name that is looked up and for those that do not fit.
        EXPECT_EQ(1u, capture.withTag(kTag).size()) << length;
    }
}

TEST(FactoryNullTest, NullNameYieldsNull) {
    EXPECT_EQ(nullptr, CreateKzAudioDecoder(trackSource(), nullptr));
}

TEST(FactoryDecoderTest, DecoderHoldsTheSourceAndIsOwnedByTheCaller) {
    kzprop::clearAll();
    sp<MediaSource> source = trackSource();
    sp<MediaSource> decoder = CreateKzAudioDecoder(source, "WAV");
    ASSERT_NE(nullptr, decoder);
    // The factory keeps no reference of its own: the caller's is the single one.
    EXPECT_EQ(1, decoder->getStrongCount());
    // One reference is this test's and the other the decoder's. Clearing the decoder drops its
    // last reference and destroys it, which brings the source back to 1.
    EXPECT_EQ(2, source->getStrongCount());
    decoder.clear();
    EXPECT_EQ(1, source->getStrongCount());
}

}  // namespace
