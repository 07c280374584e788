// The host serves AAC tracks as a device's demultiplexer does: the track's
// own rate and channel count, the configuration in a well-formed descriptor
// (or bare), and one raw access unit per buffer with its time.
#include <gtest/gtest.h>

#include "AdtsStreams.h"
#include "EndToEnd.h"
#include "TrackExtractor.h"
#include "framework/ESDS.h"

using namespace android;
using namespace kztest;

namespace {

// Opens AAC files through the extractor and holds two things against expectations: what the
// track's format announces, and the buffers it then serves. The first two tests use corpus files
// and stop at the format, reading the configuration from a descriptor or from its bare form. The
// last encodes an ADTS file, splits it independently into access units, and compares these with
// the track's buffers, first in sequence and then after a seek. The tests share no state, since
// each opens its own tracks.
struct TrackCase {
    const char* file;
    int32_t sampleRate;  // as the container and its configuration carry it
    int32_t channels;
    std::vector<uint8_t> config;
};

// A failed open is recorded without ending the test, because a function that returns a value
// cannot use ASSERT. Callers therefore check for null themselves before using the track.
sp<kzhost::TrackExtractor> openTrack(const std::string& path, kzhost::HostOptions options = {}) {
    std::string error;
    sp<kzhost::TrackExtractor> track = kzhost::TrackExtractor::open(path.c_str(), options, &error);
    EXPECT_NE(track, nullptr) << error;
    return track;
}

// Gives an empty vector when the format has no descriptor or the descriptor does not parse, so
// comparing it with a non-empty expected configuration fails at the caller. The bytes are copied
// out while esds is still in scope.
std::vector<uint8_t> descriptorConfig(const sp<MetaData>& format) {
    uint32_t type;
    const void* data;
    size_t size;
    if (!format->findData(kKeyESDS, &type, &data, &size)) return {};
    ESDS esds(data, size);
    const void* config;
    size_t length;
    if (esds.InitCheck() != OK || esds.getCodecSpecificInfo(&config, &length) != OK) return {};
    uint8_t objectType = 0;
    esds.getObjectTypeIndication(&objectType);
    EXPECT_EQ(objectType, 0x40);
    const uint8_t* bytes = static_cast<const uint8_t*>(config);
    return std::vector<uint8_t>(bytes, bytes + length);
}

TEST(AacTrackTest, CorpusTracksAnnounceWhatTheyCarry) {
    KZ_SKIP_WITHOUT_CORPUS("he-aac-v2");
    const TrackCase cases[] = {
        // Implicit SBR and PS: the core rate and mono, not what probing decodes.
        {"he-aac-v2/ct_decodercheck/File2.mp4", 22050, 1, {0x13, 0x88}},
        {"he-aac-v2/ct_decodercheck/sbr_i-ps_i.aac", 22050, 1, {0x13, 0x88}},
        // Backward-compatible SBR: the configuration carries the output rate.
        {"he-aac-v2/ct_decodercheck/File3.mp4", 44100, 1, {0x13, 0x88, 0x56, 0xe5, 0xa0}},
        {"he-aac-v2/ct_decodercheck/File7.3gp", 44100, 1, {0x2b, 0x8a, 0x08, 0x00}},
        {"aac-multichannel/multiple-aac-tracks.mp4", 48000, 6, {0x11, 0xb0}},
        {"aac-other/mutagen_empty.aac", 44100, 2, {0x12, 0x10}},
    };
    for (const TrackCase& c : cases) {
        sp<kzhost::TrackExtractor> track = openTrack(corpusPath(c.file));
        ASSERT_NE(track, nullptr);
        EXPECT_STREQ(track->decoderName(), "AAC");
        sp<MetaData> format = track->getFormat();
        int32_t rate = 0, channels = 0;
        EXPECT_TRUE(format->findInt32(kKeySampleRate, &rate));
        EXPECT_TRUE(format->findInt32(kKeyChannelCount, &channels));
        EXPECT_EQ(rate, c.sampleRate) << c.file;
        EXPECT_EQ(channels, c.channels) << c.file;
        EXPECT_EQ(descriptorConfig(format), c.config) << c.file;
        // The two carriers exclude each other: with default options the configuration sits in the
        // descriptor alone. The next test checks the reverse for kRaw.
        EXPECT_FALSE(format->hasData(kKeyAacInfo)) << c.file;
    }
}

TEST(AacTrackTest, BareConfigurationTravelsInAacInfo) {
    KZ_SKIP_WITHOUT_CORPUS("he-aac-v2");
    kzhost::HostOptions options;
    options.aacConfig = kzhost::HostOptions::AacConfig::kRaw;
    sp<kzhost::TrackExtractor> track =
        openTrack(corpusPath("he-aac-v2/ct_decodercheck/File4.mp4"), options);
    ASSERT_NE(track, nullptr);
    uint32_t type;
    const void* data;
    size_t size;
    ASSERT_TRUE(track->getFormat()->findData(kKeyAacInfo, &type, &data, &size));
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + size),
              (std::vector<uint8_t>{0x13, 0x88, 0x56, 0xe5, 0xa5, 0x48, 0x80}));
    EXPECT_FALSE(track->getFormat()->hasData(kKeyESDS));
}

// An ADTS file gives the same access units as the ADTS frames hold, each
// stamped; a seek lands on a unit boundary and keeps the stamps.
TEST(AacTrackTest, AdtsFramesBecomeRawUnitsWithTimes) {
    const std::string path = encodeAac("track_adts_44100.aac", 2, "-ar 44100 -ac 2");
    if (path.empty()) GTEST_SKIP() << "ffmpeg could not encode";
    const AacUnits expected = splitAdts(path);
    // One second is about 43 units of 1024 samples at 44100 Hz, so more than 50 units keep the
    // later seek target, and the two units of tolerance around it, inside the file.
    ASSERT_GT(expected.units.size(), 50u);

    sp<kzhost::TrackExtractor> track = openTrack(path);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(descriptorConfig(track->getFormat()), expected.config);
    ASSERT_EQ(track->start(), OK);
    size_t count = 0;
    int64_t lastTimeUs = -1;
    for (MediaBuffer* buffer = nullptr; track->read(&buffer) == OK; ++count) {
        const uint8_t* bytes = static_cast<const uint8_t*>(buffer->data()) + buffer->range_offset();
        // Stops before a surplus buffer would index past the expected units; too few buffers show
        // up in the count after the loop.
        ASSERT_LT(count, expected.units.size());
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + buffer->range_length()),
                  expected.units[count])
            << "unit " << count;
        int64_t timeUs = -1;
        EXPECT_TRUE(buffer->meta_data()->findInt64(kKeyTime, &timeUs));
        // Times must strictly increase. Starting from -1 lets the first unit be stamped 0.
        EXPECT_GT(timeUs, lastTimeUs);
        lastTimeUs = timeUs;
        buffer->release();
    }
    EXPECT_EQ(count, expected.units.size());

    MediaSource::ReadOptions seek;
    // The track has just been read to its end, so this seek also has to bring it back from there.
    seek.setSeekTo(1000000);
    MediaBuffer* buffer = nullptr;
    ASSERT_EQ(track->read(&buffer, &seek), OK);
    int64_t timeUs = -1;
    EXPECT_TRUE(buffer->meta_data()->findInt64(kKeyTime, &timeUs));
    const int64_t unitUs = 1024 * 1000000LL / 44100;
    EXPECT_NEAR(timeUs, 1000000, 2 * unitUs);
    // Turns the time into a unit number, rounded to nearest. unitUs is cut to 23219, and a unit
    // stamped 998458 gives (998458 + 11609) / 23219 = 43. The lost fraction adds up to about 41
    // microseconds by then, far less than half a unit.
    const int64_t index = (timeUs + unitUs / 2) / unitUs;
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer->data()) + buffer->range_offset();
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + buffer->range_length()),
              expected.units[static_cast<size_t>(index)]);
    buffer->release();
}

}  // namespace
