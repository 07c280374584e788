// The stream layer: decoder information, initialisation, the state cycle
// over the core, pulls, reset and close.
#include <gtest/gtest.h>

#include <string>

#include "WmaStreams.h"
#include "WmaTestUtil.h"
#include "wmadec/WmaInputStaging.h"
#include "wmadec/WmaStreamLayer.h"

using namespace android;
using namespace kztest;

namespace {

// A record, the shared record and a staging area, as the wrapper keeps them.
struct Layer {
    // Owned by this struct: the constructor creates it and the destructor closes it together with
    // any core it holds.
    tWMAFileHdrStateInternal* record = nullptr;
    tPVWMADecoderExternal ext{};
    Bytes staging = Bytes(kWmaStagingCapacity);
    // Keeps the decoder information alive while ext.inputBuffer points to it.
    Bytes info;

    // Uses a non-fatal check because the fatal ones return from the function, which a constructor
    // does not allow.
    Layer() {
        ext.stagingBuffer = staging.data();
        ext.chunkLength = kWmaStagingCapacity;
        EXPECT_EQ(kWmaFileOk, WMAFileDecodeCreate(&record));
    }
    ~Layer() { WMAFileDecodeClose(&record); }

    // Returns the layer's status unchanged: 0 on success, a positive code when parsing refuses the
    // information, a negative one when the core does. The PCM format is needed for the call but
    // dropped afterwards, so tests look at the record and ext.
    int32_t init(const Bytes& decoderInfo) {
        info = decoderInfo;
        ext.inputBuffer = info.data();
        ext.inputLength = static_cast<uint32_t>(info.size());
        PCMFormat pcm{};
        return WMAFileDecodeInitEx(record, &pcm, &ext);
    }

    // Stores a pointer into the caller's buffer, which must outlive the decoding steps that read
    // it. The framing state is left as it is, so a buffer may continue an earlier payload.
    void input(Bytes& buffer) {
        ext.inputBuffer = buffer.data();
        ext.inputLength = static_cast<uint32_t>(buffer.size());
    }
};

struct InfoCase {
    const char* name;
    DecoderInfo info;
    uint32_t parsed;  // wma_LoadDecInf
    int initSign;     // WMAFileDecodeInitEx: 0, 1 (refused by parsing) or -1 (by the core)
    uint32_t mask;    // when parsed
};

// Starts from the default stream, tag 0x0161 with two channels at 44100 Hz, so that a row states
// only what it changes. It takes a plain function pointer, hence the lambdas in the table capture
// nothing.
DecoderInfo with(void (*edit)(DecoderInfo&)) {
    DecoderInfo d;
    edit(d);
    return d;
}

void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.name; }

class DecoderInfoTable : public ::testing::TestWithParam<InfoCase> {};

// Checks the same bytes twice: through the parser alone, then through a full initialisation on a
// fresh layer. The two answers differ for formats that parse well but that the core does not take.
TEST_P(DecoderInfoTable, ParsesAndInitialises) {
    const InfoCase& c = GetParam();
    const Bytes bytes = c.info.bytes();
    tWMAFileHdrStateInternal parsed{};
    EXPECT_EQ(c.parsed, wma_LoadDecInf(&parsed, bytes.data(), static_cast<uint32_t>(bytes.size())));
    // The fields are compared only after a successful parse; a refused row gives no expected mask.
    if (c.parsed == kWmaFileOk) {
        EXPECT_EQ(c.info.tag, parsed.wFormatTag);
        EXPECT_EQ(c.info.channels, parsed.nChannels);
        EXPECT_EQ(c.info.rate, parsed.nSamplesPerSec);
        EXPECT_EQ(c.info.avgBytesPerSec, parsed.nAvgBytesPerSec);
        EXPECT_EQ(c.info.blockAlign, parsed.nBlockAlign);
        EXPECT_EQ(c.info.bitsPerSample, parsed.nValidBitsPerSample);
        EXPECT_EQ(c.info.encodeOpt, parsed.wEncodeOpt);
        EXPECT_EQ(c.mask, parsed.nChannelMask);
    }

    Layer layer;
    const int32_t status = layer.init(bytes);
    // For a refusal by the core only the sign matters, not which negative code it gave.
    if (c.initSign < 0) {
        EXPECT_LT(status, 0);
    } else {
        EXPECT_EQ(c.initSign, status);
    }
    // Both kinds of refusal leave the record in its created state, as if no initialisation had
    // been tried.
    EXPECT_EQ(status == 0 ? kWmaParseDecoding : kWmaParseCreated, layer.record->parse_state);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DecoderInfoTable,
    ::testing::Values(
        InfoCase{"Version2Stereo", DecoderInfo{}, 0, 0, 0x3},
        InfoCase{"Version2With27Bytes", with([](DecoderInfo& d) { d.length = 27; }), 1, 1, 0},
        InfoCase{"Version1Mono", with([](DecoderInfo& d) {
                     // Mono gets the mask 0x4 and not the lowest bit.
                     d.tag = 0x0160;
                     d.channels = 1;
                     d.rate = 22050;
                     d.encodeOpt = 1;
                 }),
                 0, 0, 0x4},
        InfoCase{"Version1With21Bytes", with([](DecoderInfo& d) {
                     d.tag = 0x0160;
                     d.length = 21;
                 }),
                 1, 1, 0},
        InfoCase{"Version1SixChannels", with([](DecoderInfo& d) {
                     // Under this tag the parser itself refuses six channels. The next row has the
                     // same count under 0x0161, where it parses with mask 0x3F and the core
                     // refuses it.
                     d.tag = 0x0160;
                     d.channels = 6;
                 }),
                 1, 1, 0},
        InfoCase{"Version2SixChannels", with([](DecoderInfo& d) { d.channels = 6; }), 0, -1, 0x3F},
        InfoCase{"ThreeChannels", with([](DecoderInfo& d) { d.channels = 3; }), 1, 1, 0},
        InfoCase{"Tag0162With36Bytes", with([](DecoderInfo& d) {
                     d.tag = 0x0162;
                     d.channelMask = 0x3;
                 }),
                 0, -1, 0x3},
        InfoCase{"Tag0162With35Bytes", with([](DecoderInfo& d) {
                     // One byte short of the 36 that the row above gets through the parser with.
                     d.tag = 0x0162;
                     d.length = 35;
                 }),
                 1, 1, 0},
        InfoCase{"Tag0163", with([](DecoderInfo& d) {
                     // The channel count stays at two while the expected mask is 0x3F, so for this
                     // tag the mask comes from the decoder information and is not derived from the
                     // count.
                     d.tag = 0x0163;
                     d.channelMask = 0x3F;
                 }),
                 0, -1, 0x3F},
        InfoCase{"UnknownTag", with([](DecoderInfo& d) { d.tag = 0x0164; }), 1, 1, 0},
        InfoCase{"Rate48000", with([](DecoderInfo& d) { d.rate = 48000; }), 0, 0, 0x3},
        InfoCase{"Rate48001", with([](DecoderInfo& d) { d.rate = 48001; }), 0, -1, 0x3},
        InfoCase{"EightBits", with([](DecoderInfo& d) { d.bitsPerSample = 8; }), 0, -1, 0x3},
        InfoCase{"TwentyFourBits", with([](DecoderInfo& d) { d.bitsPerSample = 24; }), 0, -1, 0x3},
        InfoCase{"BlockSizeZero", with([](DecoderInfo& d) { d.blockAlign = 0; }), 0, -1, 0x3},
        InfoCase{"OneByte", with([](DecoderInfo& d) { d.length = 1; }), 1, 1, 0}),
    [](const ::testing::TestParamInfo<InfoCase>& info) { return info.param.name; });

TEST(WmaStreamLayerTest, NullArguments) {
    const Bytes info = DecoderInfo{}.bytes();
    tWMAFileHdrStateInternal record{};
    PCMFormat pcm{};
    tPVWMADecoderExternal ext{};
    int16_t out[16];
    EXPECT_EQ(kWmaFileBadArgument, wma_LoadDecInf(nullptr, info.data(), 28));
    EXPECT_EQ(kWmaFileBadArgument, wma_LoadDecInf(&record, nullptr, 28));
    // The status is signed because it can carry the core's negative codes; the cast lets it be
    // compared with the unsigned constant.
    EXPECT_EQ(kWmaFileBadArgument, static_cast<uint32_t>(WMAFileDecodeInitEx(nullptr, &pcm, &ext)));
    EXPECT_EQ(kWmaFileBadArgument,
              static_cast<uint32_t>(WMAFileDecodeInitEx(&record, nullptr, &ext)));
    EXPECT_EQ(kWmaFileBadArgument, WMAFileDecodeCreate(nullptr));
    EXPECT_EQ(kWmaFileBadArgument, WMAFileDecodeData(nullptr, &ext));
    // A zeroed record has no core handle, so a decoding step or a pull on it is refused before it
    // reaches a core.
    EXPECT_EQ(kWmaFileBadArgument, WMAFileDecodeData(&record, &ext));  // no core instance
    // A pull returns a sample count and has no room for an error code, so bad arguments read as
    // zero samples.
    EXPECT_EQ(0u, WMAFileGetPCM(nullptr, out, 16));
    EXPECT_EQ(0u, WMAFileGetPCM(&record, out, 16));
    tWMAFileHdrStateInternal* empty = nullptr;
    EXPECT_EQ(kWmaFileBadArgument, WMAFileDecodeClose(nullptr));
    // A valid handle that holds no record is refused just like a null handle.
    EXPECT_EQ(kWmaFileBadArgument, WMAFileDecodeClose(&empty));
}

TEST(WmaStreamLayerTest, CreateReplacesTheRecordTheHandleHolds) {
    Layer layer;
    ASSERT_EQ(0, layer.init(DecoderInfo{}.bytes()));
    tWMAFileHdrStateInternal* first = layer.record;
    // The handle still holds an initialised record with a core. Creating over it releases both,
    // and the new record has no core until it is initialised again.
    ASSERT_EQ(kWmaFileOk, WMAFileDecodeCreate(&layer.record));
    EXPECT_EQ(kWmaParseCreated, layer.record->parse_state);
    EXPECT_EQ(nullptr, layer.record->audecHandle);
    (void)first;  // released by the second create; the sanitizer run checks no leak
}

TEST(WmaStreamLayerTest, PcmFormatKeepsTheStreamFormat) {
    const WMAFormat wma{0x0161, 2, 32000, 4000, 1536, 16, 0x3, 7};
    PCMFormat pcm{};
    // A leftover value, to show that the conversion writes this field and does not keep what the
    // caller had in it.
    pcm.sampleKind = 99;
    WMAFormat2PCMFormat(&wma, &pcm);
    EXPECT_EQ(32000u, pcm.nSamplesPerSec);
    EXPECT_EQ(2u, pcm.nChannels);
    EXPECT_EQ(0x3u, pcm.nChannelMask);
    EXPECT_EQ(16u, pcm.nValidBitsPerSample);
    EXPECT_EQ(2u, pcm.cbPCMContainerSize);
    EXPECT_EQ(0u, pcm.sampleKind);
    // 12 bits do not fill whole bytes: 1.5 is rounded up to a container of 2.
    const WMAFormat twelve{0x0161, 1, 8000, 1000, 64, 12, 0x4, 0};
    WMAFormat2PCMFormat(&twelve, &pcm);
    EXPECT_EQ(2u, pcm.cbPCMContainerSize);  // rounded up to whole bytes
}

TEST(WmaStreamLayerTest, InitialisationTraceAndState) {
    Layer layer;
    ::testing::internal::CaptureStdout();
    const int32_t status = layer.init(DecoderInfo{}.bytes());
    fflush(stdout);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(0, status);
    // Searched for and not compared as a whole, so other trace lines may stand around these two.
    EXPECT_NE(std::string::npos, out.find("--->the state init\n")) << out;
    EXPECT_NE(std::string::npos, out.find("after  ->>>init pInt->audecState is 1\n")) << out;
    // The block size goes to the shared record as well, where the staging code reads it to cut
    // payloads.
    EXPECT_EQ(2230, layer.ext.blockAlign);
    EXPECT_EQ(kAudecStateInput, layer.record->audecState);
}

// A real stream, for the state cycle over the core.
class WmaLayerStreamTest : public ::testing::Test {
protected:
    // Encodes one second of stereo and opens the layer on its decoder information. The order
    // matters: the stream must be loaded before its information can be used, and a fatal failure
    // here keeps the test body from running.
    void SetUp() override {
        const std::string path = encodeWma("wmav2", 44100, 2, 128000, 1.0);
        ASSERT_FALSE(path.empty()) << "ffmpeg could not encode a test stream";
        ASSERT_TRUE(loadWma(path, &stream));
        ASSERT_EQ(0, layer.init(stream.decoderInfo));
    }

    // Runs decoding steps and pulls over one payload until its bytes are
    // used up and the core asks for more; returns the samples pulled.
    uint32_t decodePayload(size_t index) {
        // The packet gets its length in front, as the staging code expects at a payload start. The
        // buffer is local, so the loop below has to use it up before the function returns.
        Bytes buffer = payload(stream.packets[index]);
        layer.input(buffer);
        uint32_t samples = 0;
        for (int guard = 0; guard < 100; ++guard) {
            if (WMAFileDecodeData(layer.record, &layer.ext) != kWmaFileOk) break;
            // Pulling after every step is harmless: it gives zero samples and changes nothing
            // unless PCM is ready.
            samples += WMAFileGetPCM(layer.record, pcm, 2048);
            // Used-up input alone is not enough to stop, since the core may still have to decode
            // it or hold PCM; it must also be asking for more.
            if (layer.ext.inputLength == 0 && layer.record->audecState == kAudecStateInput) break;
        }
        return samples;
    }

    WmaStream stream;
    Layer layer;
    int16_t pcm[2048 * 2];
};

TEST_F(WmaLayerStreamTest, StepsFollowTheCoreStates) {
    Bytes buffer = payload(stream.packets[0]);
    layer.input(buffer);

    ::testing::internal::CaptureStdout();
    // One step takes the whole packet, hands it to the core and moves on to the decode state. The
    // trace shows the state on entry, 1 for input, not the one reached.
    EXPECT_EQ(kWmaFileOk, WMAFileDecodeData(layer.record, &layer.ext));
    fflush(stdout);
    EXPECT_EQ("pInt->parse_state is 6 and pInt->audecState is 1\n",
              ::testing::internal::GetCapturedStdout());
    EXPECT_EQ(kAudecStateDecode, layer.record->audecState);
    EXPECT_EQ(0u, layer.ext.inputLength);

    // A pull while no PCM is ready changes nothing.
    EXPECT_EQ(0u, WMAFileGetPCM(layer.record, pcm, 2048));
    EXPECT_EQ(kAudecStateDecode, layer.record->audecState);

    // Decoding steps until PCM is ready; pulls are bounded by the request.
    uint32_t pulled = 0;
    for (int i = 0; i < 10 && pulled == 0; ++i) {
        ASSERT_EQ(kWmaFileOk, WMAFileDecodeData(layer.record, &layer.ext));
        if (layer.record->audecState == kAudecStatePCM) {
            // Asks for fewer samples than a frame holds, so the core must stay in the PCM state
            // with the rest still to be pulled.
            pulled = WMAFileGetPCM(layer.record, pcm, 100);
        } else if (layer.record->audecState == kAudecStateInput) {
            break;
        }
    }
    // The first packet may give no PCM at all; the loop then ends at the request for input and
    // there is nothing to check.
    if (pulled != 0) {
        EXPECT_EQ(100u, pulled);
        EXPECT_EQ(kAudecStatePCM, layer.record->audecState);
    }
}

TEST_F(WmaLayerStreamTest, EndOfInputDrainsThenTheCoreIsDone) {
    uint32_t samples = 0;
    for (size_t i = 0; i < stream.packets.size(); ++i) samples += decodePayload(i);

    // No input left while the core needs some: the end is passed on, the
    // core hands out what it held and then has nothing more to give.
    Bytes none;
    layer.input(none);
    uint32_t drained = 0;
    uint32_t step = kWmaFileOk;
    ::testing::internal::CaptureStdout();
    for (int guard = 0; guard < 100 && step == kWmaFileOk; ++guard) {
        step = WMAFileDecodeData(layer.record, &layer.ext);
        // Also runs after the step that reports the core done, where it adds nothing to the sum.
        drained += WMAFileGetPCM(layer.record, pcm, 2048);
    }
    fflush(stdout);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("---->no data")) << out;
    EXPECT_EQ(kWmaFileCoreDone, step);
    EXPECT_EQ(kAudecStateDone, layer.record->audecState);
    EXPECT_GT(drained, 0u);

    // Encodes again with the settings of SetUp, which must stay the same here or the lengths could
    // not match.
    const Bytes reference = referencePcm(encodeWma("wmav2", 44100, 2, 128000, 1.0));
    // The reference is in bytes and the counts are per channel: two channels of 2 bytes make 4
    // bytes a sample. The sum matches only if the drained samples are included.
    EXPECT_EQ(reference.size() / 4, samples + drained);
}

TEST_F(WmaLayerStreamTest, ResetKeepsTheLayerStateAndAsksForInput) {
    uint32_t first = 0;
    // Decodes a few packets first, so the reset meets a core that has been at work and not a fresh
    // one.
    for (size_t i = 0; i < 4; ++i) first += decodePayload(i);
    ASSERT_GT(first, 0u);
    // Both states are set by hand to values a reset could change. It puts the core state back to
    // input but leaves the failure mark, so a successful reset does not by itself clear an earlier
    // failure.
    layer.record->parse_state = kWmaParseCoreFailed;
    layer.record->audecState = kAudecStateDecode;
    EXPECT_EQ(kWmaFileOk, WMAFileReset(layer.record));
    EXPECT_EQ(kAudecStateInput, layer.record->audecState);
    EXPECT_EQ(kWmaParseCoreFailed, layer.record->parse_state);
}

}  // namespace
