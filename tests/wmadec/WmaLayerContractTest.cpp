// What the stream layer and the wrapper pass to the core and make of its
// answers, over a scripted core.
#include <gtest/gtest.h>

#include <string>

#include "FakeAudec.h"
#include "WmaTestUtil.h"
#include "wmadec/CPvWMA_Decoder.h"
#include "wmadec/WmaStreamLayer.h"

using namespace android;
using namespace kztest;

namespace {

// The wrapper as WMADecoder drives it, over the fake core.
class Contract : public ::testing::Test {
protected:
    // Clears the fake core's counters and scripted answers before the wrapper exists, so the
    // counts a test checks start from zero. The start here passes only the first of the three
    // flags, which allocates the staging area; no stream is open until a test calls init().
    void SetUp() override {
        resetFakeCore();
        wrapper = CPvWMA_Decoder::NewL();
        ASSERT_EQ(0, wrapper->StartL(&ext, true, false, false));
    }
    // Tests may already have terminated the wrapper themselves, so this relies on a second
    // termination doing nothing.
    void TearDown() override {
        wrapper->TerminateDecoderL();
        delete wrapper;
    }

    // Opens a stream on the staging area from SetUp. The serialised information is kept in a
    // member because ext.inputBuffer points into it. The call overwrites the input fields of ext,
    // so execute() sets them again.
    int32_t init(const DecoderInfo& d) {
        info = d.bytes();
        ext.inputBuffer = info.data();
        ext.inputLength = static_cast<uint32_t>(info.size());
        return wrapper->StartL(&ext, false, false, true);
    }

    // Runs one execute and leaves the consumed bytes in the vector. Afterwards ext.inputLength is
    // the size of the unused tail, so a caller with bytes left over must erase the front down to
    // that tail before calling again, or the same bytes would be fed twice.
    int32_t execute(Bytes& input) {
        ext.inputBuffer = input.data();
        ext.inputLength = static_cast<uint32_t>(input.size());
        ext.outputBuffer = pcm;
        return wrapper->ExecuteL(&ext);
    }

    tPVWMADecoderExternal ext{};
    CPvWMA_Decoder* wrapper = nullptr;
    Bytes info;
    // Room for 2048 stereo sample pairs, the most that one execute hands out.
    int16_t pcm[2048 * 2];
};

TEST_F(Contract, StartAllocatesStagingOnly) {
    EXPECT_NE(nullptr, ext.stagingBuffer);
    EXPECT_EQ(kWmaStagingCapacity, ext.chunkLength);
    EXPECT_EQ(nullptr, ext.outputBuffer);
    wrapper->StopL();  // no stream yet: nothing happens
    EXPECT_EQ(0, fakeCore().resets);
}

TEST_F(Contract, InitialisationPassesTheStreamFormat) {
    DecoderInfo d;
    d.rate = 32000;
    d.avgBytesPerSec = 4000;
    d.blockAlign = 1536;
    d.encodeOpt = 0x0007;
    // Saved before the second start, which does not ask for a staging area and must not replace
    // this one.
    uint8_t* staging = ext.stagingBuffer;
    ASSERT_EQ(0, init(d));
    const WMAFormat& f = fakeCore().format;
    EXPECT_EQ(0x0161, f.wFormatTag);
    EXPECT_EQ(2, f.nChannels);
    EXPECT_EQ(32000u, f.nSamplesPerSec);
    EXPECT_EQ(4000u, f.nAvgBytesPerSec);
    EXPECT_EQ(1536, f.nBlockAlign);
    EXPECT_EQ(16, f.nValidBitsPerSample);
    EXPECT_EQ(0x3u, f.nChannelMask);
    EXPECT_EQ(0x0007, f.wEncodeOpt);
    EXPECT_EQ(32000u, fakeCore().pcm.nSamplesPerSec);
    // 16 valid bits need a container of 2 bytes.
    EXPECT_EQ(2u, fakeCore().pcm.cbPCMContainerSize);
    EXPECT_TRUE(fakeCore().playerGiven);
    EXPECT_EQ(0, fakeCore().player.nPlayerOpt);

    EXPECT_EQ(2, ext.numChannels);
    EXPECT_EQ(32000u, ext.sampleRate);
    EXPECT_EQ(2048u, ext.frameSamples);
    EXPECT_EQ(1536, ext.blockAlign);
    EXPECT_EQ(staging, ext.stagingBuffer);  // the first start's area stays in use
}

// The rows sit on both sides of the two thresholds: 22049 still gives 512 and 22050 gives 1024,
// 31999 still gives 1024 and 32000 gives 2048.
TEST_F(Contract, FrameSamplesByRate) {
    const struct {
        uint32_t rate;
        uint32_t frameSamples;
    } rows[] = {{8000, 512},   {22049, 512},  {22050, 1024}, {31999, 1024},
                {32000, 2048}, {44100, 2048}, {48000, 2048}};
    for (const auto& row : rows) {
        DecoderInfo d;
        d.rate = row.rate;
        ASSERT_EQ(0, init(d));
        EXPECT_EQ(row.frameSamples, ext.frameSamples) << row.rate << " Hz";
    }
    // Each initialisation closed the record before: one core per stream.
    EXPECT_EQ(6, fakeCore().deletes);
}

// A block size equal to the staging capacity of 20480 still fits; one byte more raises the flag.
// The start succeeds in both cases, so a caller learns of the oversize from the flag and not from
// the status.
TEST_F(Contract, BlockAlignAboveTheStagingArea) {
    DecoderInfo d;
    d.blockAlign = 20480;
    ASSERT_EQ(0, init(d));
    EXPECT_EQ(0, ext.blockAlignTooLarge);
    d.blockAlign = 20481;
    ASSERT_EQ(0, init(d));
    EXPECT_EQ(1, ext.blockAlignTooLarge);
}

TEST_F(Contract, RefusedDecoderInformation) {
    DecoderInfo unknown;
    // This tag is refused while parsing, before any value is reported, so channels and rate in ext
    // read zero.
    unknown.tag = 0x0150;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(-1, init(unknown));
    EXPECT_EQ("** Cannot initialize the WMA decoder.\n", ::testing::internal::GetCapturedStderr());
    EXPECT_EQ(0, ext.numChannels);
    EXPECT_EQ(0u, ext.sampleRate);

    // Refused by the core: its negative status fails the start, and the
    // parsed values are still reported.
    fakeCore().initStatus = kAudecErrUnsupported;
    DecoderInfo six;
    six.channels = 6;
    // Six channels pass the parser under the default tag, so the refusal comes from the core and
    // ext already holds the parsed values.
    EXPECT_EQ(-1, init(six));
    EXPECT_EQ(6, ext.numChannels);
    EXPECT_EQ(44100u, ext.sampleRate);
    fakeCore().initStatus = 3;  // a positive answer fails as well
    EXPECT_EQ(-1, init(DecoderInfo{}));
}

// Follows four buffers through 100-byte blocks. The 300-byte payload gives three new blocks and
// the 60-byte one a single short block. The third buffer declares 100 bytes but brings 40, so the
// fourth buffer's 60 bytes continue that block and are not flagged as new.
TEST_F(Contract, InputFlagsFollowTheFraming) {
    DecoderInfo d;
    d.blockAlign = 100;
    ASSERT_EQ(0, init(d));
    Bytes threeBlocks = payload(counting(300));
    Bytes small = payload(counting(60));
    Bytes split = concat2(le32(100), counting(40));
    // Starts at value 40, where the split payload stopped, and has no length in front because it
    // continues that payload.
    Bytes rest = counting(60, 40);
    for (Bytes* input : {&threeBlocks, &small, &split, &rest}) {
        for (int guard = 0; guard < 10; ++guard) {
            execute(*input);
            if (ext.inputLength == 0) break;
            // Keeps the unused tail only, so the next execute starts at the first byte not yet
            // taken.
            input->erase(input->begin(), input->end() - ext.inputLength);
        }
    }
    Bytes none;
    // Empty executes let the core give out what it still holds, until it asks for input and is
    // told that there is no more.
    for (int guard = 0; guard < 10 && fakeCore().inputs.back().noMoreInput == 0; ++guard) {
        execute(none);
    }
    const std::vector<FakeInput>& in = fakeCore().inputs;
    ASSERT_EQ(7u, in.size());
    const uint32_t lengths[] = {100, 100, 100, 60, 40, 60, 0};
    const int32_t newBlock[] = {1, 1, 1, 1, 1, 0, 0};
    // Stops before the last entry, which is the end notice and is checked separately below.
    for (size_t i = 0; i + 1 < in.size(); ++i) {
        EXPECT_EQ(lengths[i], in[i].bytes.size()) << i;
        EXPECT_EQ(newBlock[i], in[i].newBlock) << i;
        EXPECT_EQ(0, in[i].noMoreInput) << i;
    }
    // The third block starts at payload byte 200: the four length bytes do not count towards block
    // positions.
    EXPECT_EQ(counting(100, 200), in[2].bytes);
    // The last execute found no input while the core asked for some.
    EXPECT_EQ(0u, in.back().bytes.size());
    EXPECT_EQ(0, in.back().newBlock);
    EXPECT_EQ(1, in.back().noMoreInput);
}

TEST_F(Contract, PayloadTimesGoWithTheirFirstBlockAndPcmTimesComeBack) {
    DecoderInfo d;
    d.blockAlign = 100;
    ASSERT_EQ(0, init(d));
    struct Buffer {
        Bytes bytes;
        bool timed;
        int64_t timeUs;
    };
    Buffer buffers[] = {{payload(counting(300)), true, 1000},
                        {payload(counting(60)), true, 2000},
                        {concat2(le32(100), counting(40)), true, 3000},
                        {counting(60, 40), true, 4000},
                        {payload(counting(100)), false, 0}};
    // The core's time is in 100 ns ticks and is reported in microseconds, rounded down: 123456789
    // / 10 gives 12345678.
    fakeCore().pcmTimeStamp = 123456789;
    for (Buffer& b : buffers) {
        // As the decoder source does for every buffer it reads.
        ext.inputTimed = b.timed ? 1 : 0;
        // Set once per buffer and not per execute: the first buffer takes several executes, yet
        // its time must reach the core once.
        ext.inputTimeUs = b.timeUs;
        for (int guard = 0; guard < 10; ++guard) {
            execute(b.bytes);
            if (ext.samplesDecoded != 0) {
                EXPECT_EQ(1, ext.pcmTimed);
                EXPECT_EQ(12345678, ext.pcmTimeUs);
            }
            if (ext.inputLength == 0) break;
            b.bytes.erase(b.bytes.begin(), b.bytes.end() - ext.inputLength);
        }
    }
    // Only a payload's first block carries its buffer's time, in 100 ns
    // ticks; the rest of a payload split over buffers continues untimed.
    const std::vector<FakeInput>& in = fakeCore().inputs;
    ASSERT_EQ(7u, in.size());
    // Entries 0 to 2 are the three blocks of the first payload, 3 the small one, 4 and 5 the split
    // one and 6 the untimed one. The fourth buffer's 4000 us never reaches the core, since that
    // buffer starts no payload. 1000 us become 10000 ticks.
    const int32_t timed[] = {1, 0, 0, 1, 1, 0, 0};
    const int64_t ticks[] = {10000, 0, 0, 20000, 30000, 0, 0};
    for (size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(timed[i], in[i].hasTimeStamp) << i;
        EXPECT_EQ(ticks[i], in[i].timeStamp) << i;
    }

    // A core that gives no time leaves the PCM untimed.
    fakeCore().pcmTimeStamp = -1;
    // Earlier pulls set pcmTimed to 1, so a zero after this one shows that the flag is written
    // anew for new PCM.
    Bytes more = payload(counting(100));
    execute(more);
    EXPECT_NE(0u, ext.samplesDecoded);
    EXPECT_EQ(0, ext.pcmTimed);
}

// A frame of 3000 samples comes out as 2048 and then 952. The second execute gets no input and
// still succeeds, because the rest of the frame is waiting in the core.
TEST_F(Contract, OneFrameAtMostPerExecute) {
    ASSERT_EQ(0, init(DecoderInfo{}));
    fakeCore().frameSamples = 3000;  // longer than one pull may be
    Bytes input = payload(counting(2230));
    EXPECT_EQ(CPvWMA_Decoder::kExecuteOk, execute(input));
    EXPECT_EQ(2048u, ext.samplesDecoded);
    Bytes none;
    EXPECT_EQ(CPvWMA_Decoder::kExecuteOk, execute(none));
    EXPECT_EQ(952u, ext.samplesDecoded);
}

// The end takes three calls: one with samples, one that passes the end of input on and returns
// kExecuteOk with zero samples, and one that returns kExecuteCoreDone. Zero samples alone
// therefore do not mean that the stream is over.
TEST_F(Contract, ExecuteReportsTheEndOfTheCore) {
    ASSERT_EQ(0, init(DecoderInfo{}));
    Bytes input = payload(counting(2230));
    execute(input);
    EXPECT_EQ(1024u, ext.samplesDecoded);
    Bytes none;
    EXPECT_EQ(CPvWMA_Decoder::kExecuteOk, execute(none));  // used up, asks for input
    EXPECT_EQ(0u, ext.samplesDecoded);
    EXPECT_EQ(CPvWMA_Decoder::kExecuteCoreDone, execute(none));
}

TEST_F(Contract, DecodeFailureResumesAtTheNextBlock) {
    DecoderInfo d;
    d.blockAlign = 100;
    ASSERT_EQ(0, init(d));
    // Makes the first block fail after the core has accepted it. The block counts as consumed: 4
    // length bytes and 100 block bytes are gone and 200 bytes remain for the next call.
    fakeCore().failNextDecode = kAudecErrBrokenBlock;
    Bytes input = payload(counting(300));
    EXPECT_EQ(CPvWMA_Decoder::kExecuteFailed, execute(input));
    EXPECT_EQ(0u, ext.samplesDecoded);
    // The next call resets the core and decodes the payload's next blocks.
    input.erase(input.begin(), input.end() - ext.inputLength);
    EXPECT_EQ(CPvWMA_Decoder::kExecuteOk, execute(input));
    EXPECT_EQ(1, fakeCore().resets);
    EXPECT_EQ(1024u, ext.samplesDecoded);
    ASSERT_EQ(2u, fakeCore().inputs.size());
    EXPECT_EQ(counting(100, 100), fakeCore().inputs[1].bytes);
}

// The 200-byte payload holds two blocks, the first split 40 + 60. Once the 40 bytes are refused,
// the 60 that follow are useless to the core and are skipped, so its next input is payload byte
// 100, flagged as a new block.
TEST_F(Contract, InputFailureDropsTheRestOfTheBlock) {
    DecoderInfo d;
    d.blockAlign = 100;
    ASSERT_EQ(0, init(d));
    // A block split over two buffers whose first part the core refuses.
    Bytes first = concat2(le32(200), counting(40));
    fakeCore().failNextInput = kAudecErrInvalidArg;
    EXPECT_EQ(CPvWMA_Decoder::kExecuteFailed, execute(first));
    Bytes second = counting(160, 40);
    EXPECT_EQ(CPvWMA_Decoder::kExecuteOk, execute(second));
    ASSERT_EQ(2u, fakeCore().inputs.size());
    EXPECT_EQ(counting(100, 100), fakeCore().inputs[1].bytes);
    EXPECT_EQ(1, fakeCore().inputs[1].newBlock);
}

// Works on a record of its own, beside the wrapper's, and sets both states by hand so that the
// pull gets through to the core.
TEST_F(Contract, PullFailureResetsTheCore) {
    ASSERT_EQ(0, init(DecoderInfo{}));
    tWMAFileHdrStateInternal* record = nullptr;
    ASSERT_EQ(kWmaFileOk, WMAFileDecodeCreate(&record));
    record->audecHandle = audecNew(nullptr, 0);
    record->parse_state = kWmaParseDecoding;
    record->audecState = kAudecStatePCM;
    fakeCore().failNextPcm = kAudecErrCodec;
    EXPECT_EQ(0u, WMAFileGetPCM(record, pcm, 2048));
    EXPECT_EQ(kWmaParseCoreFailed, record->parse_state);
    EXPECT_EQ(kAudecStateInput, record->audecState);
    EXPECT_EQ(1, fakeCore().resets);

    // Even when the core refuses to reset, the record goes back to asking for input; the failure
    // shows in the return value alone.
    fakeCore().resetStatus = kAudecErrBadState;
    EXPECT_EQ(kWmaFileFailed, WMAFileReset(record));
    EXPECT_EQ(kAudecStateInput, record->audecState);
    EXPECT_EQ(kWmaParseCoreFailed, record->parse_state);
    WMAFileDecodeClose(&record);
}

// With a stream open, the stop and the explicit reset each reset the core once. The second
// termination finds no core left to delete, and TearDown adds a third.
TEST_F(Contract, StopResetsAndTerminateIsRepeatable) {
    ASSERT_EQ(0, init(DecoderInfo{}));
    wrapper->StopL();
    wrapper->ResetDecoderL();
    EXPECT_EQ(2, fakeCore().resets);
    wrapper->TerminateDecoderL();
    wrapper->TerminateDecoderL();
    EXPECT_EQ(1, fakeCore().deletes);
}

TEST_F(Contract, OwnPcmAreaHoldsTheWidestFrame) {
    info = DecoderInfo{}.bytes();
    ext.inputBuffer = info.data();
    ext.inputLength = static_cast<uint32_t>(info.size());
    // The second flag asks the wrapper for a PCM area of its own.
    ASSERT_EQ(0, wrapper->StartL(&ext, false, true, true));
    ASSERT_NE(nullptr, ext.outputBuffer);
    // A whole stereo frame of 2048 samples goes into the wrapper's own area
    // (the sanitizer run checks the bounds).
    fakeCore().frameSamples = 2048;
    Bytes input = payload(counting(2230));
    // Set up by hand because execute() would point ext.outputBuffer at the fixture's array.
    ext.inputBuffer = input.data();
    ext.inputLength = static_cast<uint32_t>(input.size());
    EXPECT_EQ(CPvWMA_Decoder::kExecuteOk, wrapper->ExecuteL(&ext));
    EXPECT_EQ(2048u, ext.samplesDecoded);
    // Index 4095, the second channel of the last pair, shows that the frame was written right to
    // its end.
    EXPECT_EQ(1, ext.outputBuffer[2 * 2048 - 1]);
}

}  // namespace
