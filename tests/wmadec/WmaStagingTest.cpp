// Cutting payloads into chunks for the core: WMADataGetInput.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "WmaTestUtil.h"
#include "wmadec/WmaInputStaging.h"

using namespace android;
using namespace kztest;

namespace {

// Cuts length-prefixed payloads into pieces for the core and compares every step with an expected
// length and answer. A Stager owns the staging area and the shared record; its feed() calls
// WMADataGetInput until a buffer is used up and logs a Staged pair per step. The framing state in
// the record carries over from one feed to the next, so the order of buffers matters and a payload
// may span several. The table covers the framing cases, while the single tests below it change the
// record between calls, as a seek or a failed block would.
struct Staged {
    uint32_t length;
    uint32_t answer;
    bool operator==(const Staged& o) const { return length == o.length && answer == o.answer; }
};

// Lets the test library print steps in failure messages. The stream is put back to decimal because
// the next length is printed through it too.
std::ostream& operator<<(std::ostream& os, const Staged& s) {
    return os << "{" << s.length << ", 0x" << std::hex << s.answer << std::dec << "}";
}

constexpr uint32_t kNew = kWmaInputNewBlock;
constexpr uint32_t kCont = kWmaInputContinues;
// A discarded step moves the input on without staging anything for the core.
constexpr uint32_t kSkip = kWmaInputDiscarded;

struct StagingCase {
    const char* name;
    uint16_t blockAlign;
    std::vector<Bytes> buffers;  // the input buffers, in order
    std::vector<Staged> steps;   // every staging step over all buffers
    // Starts at the capacity of 20480 and stays there while payloads are shorter than a block; a
    // payload of several 2230-byte blocks lowers it to 2230.
    uint32_t chunkLength;        // afterwards
    // Not zero when a payload declares more than its buffers bring: 5000 declared and 100
    // delivered leave 4900.
    uint32_t payloadRemaining;   // afterwards
};

// Feeds each buffer until it is used up, recording the steps and the bytes
// handed to the core.
struct Stager {
    // The 64 bytes behind the capacity keep the value 0xEE, so a write past the end shows up in
    // feed().
    Bytes staging = Bytes(kWmaStagingCapacity + 64, 0xEE);
    tPVWMADecoderExternal ext{};
    std::vector<Staged> steps;
    Bytes stagedBytes;

    // Puts the record in the state a fresh start leaves: full chunk length and no payload open.
    // The record points into this object's vector, so staging must not be resized.
    explicit Stager(uint16_t blockAlign) {
        ext.stagingBuffer = staging.data();
        ext.chunkLength = kWmaStagingCapacity;
        ext.blockAlign = blockAlign;
    }

    // Takes the buffer by value, so ext.inputBuffer dangles after the return and must be set again
    // before the next direct call. The framing fields stay valid.
    void feed(Bytes buffer) {
        ext.inputBuffer = buffer.data();
        ext.inputLength = static_cast<uint32_t>(buffer.size());
        for (int guard = 0; ext.inputLength != 0 && guard < 1000; ++guard) {
            const uint8_t* before = ext.inputBuffer;
            const uint32_t answer = WMADataGetInput(&ext);
            steps.push_back({ext.stagedLength, answer});
            ASSERT_LE(ext.inputBuffer, buffer.data() + buffer.size());
            // A step that took nothing would repeat until the guard ran out, so it is reported at
            // once.
            ASSERT_GT(ext.inputBuffer, before) << "a staging step made no progress";
            if (answer != kSkip) {
                stagedBytes.insert(stagedBytes.end(), staging.begin(),
                                   staging.begin() + ext.stagedLength);
            }
        }
        // Also catches a loop that ended on its guard with input left over.
        ASSERT_EQ(0u, ext.inputLength);
        // Nothing was ever written past the staging capacity.
        for (size_t i = kWmaStagingCapacity; i < staging.size(); ++i) ASSERT_EQ(0xEE, staging[i]);
    }
};

Bytes concat(std::vector<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes slice(const Bytes& b, size_t from, size_t to) {
    return Bytes(b.begin() + from, b.begin() + to);
}

void PrintTo(const StagingCase& c, std::ostream* os) { *os << c.name; }

class StagingTable : public ::testing::TestWithParam<StagingCase> {};

TEST_P(StagingTable, StagesChunksOfPayloads) {
    const StagingCase& c = GetParam();
    Stager s(c.blockAlign);
    // A fatal failure inside feed() leaves only feed() itself; this wrapper makes it end the test
    // as well.
    for (const Bytes& b : c.buffers) ASSERT_NO_FATAL_FAILURE(s.feed(b));
    EXPECT_EQ(c.steps, s.steps);
    EXPECT_EQ(c.chunkLength, s.ext.chunkLength);
    EXPECT_EQ(c.payloadRemaining, s.ext.payloadRemaining);
}

// 6690 bytes, three whole blocks. The split row cuts at 3345, one and a half blocks in, so the
// second block arrives as 1115 + 1115 and only its first half is flagged as new.
const Bytes kBody3x2230 = counting(3 * 2230);
// Two blocks of 30000, each too large for the staging area and therefore staged as 20480 + 9520.
const Bytes kBody2x30000 = counting(60000);

INSTANTIATE_TEST_SUITE_P(
    Framing, StagingTable,
    ::testing::Values(
        StagingCase{
            "SmallPayloadInOneStep", 2230, {payload(counting(100))}, {{100, kNew}}, 20480, 0},
        StagingCase{"ThreeBlocksInThreeSteps",
                    2230,
                    {payload(kBody3x2230)},
                    {{2230, kNew}, {2230, kNew}, {2230, kNew}},
                    2230,
                    0},
        StagingCase{"PayloadSplitOverTwoBuffers",
                    2230,
                    {concat({le32(1500), counting(1000)}), counting(500, 1000)},
                    {{1000, kNew}, {500, kCont}},
                    20480,
                    0},
        // Blocks count from the payload's start, also across input buffers.
        StagingCase{"BlocksSplitOverTwoBuffers",
                    2230,
                    {concat({le32(3 * 2230), slice(kBody3x2230, 0, 3345)}),
                     slice(kBody3x2230, 3345, 3 * 2230)},
                    {{2230, kNew}, {1115, kNew}, {1115, kCont}, {2230, kNew}},
                    2230,
                    0},
        // Blocks larger than the staging area arrive in pieces that never
        // exceed it, each block's first piece flagged.
        StagingCase{"BlocksLargerThanTheStagingArea",
                    30000,
                    {payload(kBody2x30000)},
                    {{20480, kNew}, {9520, kCont}, {20480, kNew}, {9520, kCont}},
                    20480,
                    0},
        // Bytes past a payload's end are dropped; the next buffer starts one.
        StagingCase{
            "BytesPastThePayloadEnd",
            2230,
            {concat({payload(counting(100)), payload(counting(50))}), payload(counting(70))},
            {{100, kNew}, {70, kNew}},
            20480,
            0},
        StagingCase{
            "FewerThanFourBytesAtAPayloadStart", 2230, {Bytes{1, 2, 3}}, {{0, kSkip}}, 20480, 0},
        StagingCase{"EmptyPayload",
                    2230,
                    {concat({le32(0), counting(3)}), payload(counting(10))},
                    {{0, kSkip}, {10, kNew}},
                    20480,
                    0},
        StagingCase{"DeclaredLengthBeyondTheBuffer",
                    2230,
                    {concat({le32(5000), counting(100)})},
                    {{100, kNew}},
                    2230,
                    4900}),
    [](const ::testing::TestParamInfo<StagingCase>& info) { return info.param.name; });

TEST(WmaStagingTest, StagedBytesAreThePayloadsWithoutTheirLengths) {
    Stager s(2230);
    // 6707 bytes: three whole blocks and a last one of 17. The cut at 4000 falls inside the second
    // block.
    const Bytes first = counting(3 * 2230 + 17);
    const Bytes second = counting(900, 5);
    // The length in front is that of the whole payload although 4000 bytes follow here, so the
    // next buffer is read as its rest and has no length of its own.
    s.feed(concat({le32(static_cast<uint32_t>(first.size())), slice(first, 0, 4000)}));
    s.feed(slice(first, 4000, first.size()));
    s.feed(payload(second));
    EXPECT_EQ(concat({first, second}), s.stagedBytes);
}

TEST(WmaStagingTest, LoweredChunkLengthStaysForLaterPayloads) {
    Stager s(2230);
    // 4460 bytes are more than one block, which lowers the chunk length from 20480 to 2230. The
    // 1000-byte payload after it does not raise it again.
    s.feed(payload(counting(2 * 2230)));
    s.feed(payload(counting(1000)));
    s.ext.payloadRemaining = 0;  // as a seek leaves it
    s.feed(payload(counting(2230)));
    EXPECT_EQ(2230u, s.ext.chunkLength);
    EXPECT_EQ((std::vector<Staged>{{2230, kNew}, {2230, kNew}, {1000, kNew}, {2230, kNew}}),
              s.steps);
}

TEST(WmaStagingTest, ResetFramingStartsAPayloadAtTheNextByte) {
    // A seek lands in the middle of a three-block payload: what follows is a
    // new payload with its own length, not the rest of the old one.
    Stager s(2230);
    const Bytes cut = counting(3 * 2230);
    const Bytes next = counting(1000, 9);
    // Stages 2230 and 770 bytes, which leaves 3690 of the old payload outstanding.
    s.feed(concat({le32(3 * 2230), slice(cut, 0, 3000)}));
    ASSERT_NE(0u, s.ext.payloadRemaining);

    // Without this call the next payload, its length bytes included, would be staged as the rest
    // of the old one.
    WMADataResetFraming(&s.ext);
    EXPECT_EQ(0u, s.ext.stagedLength);
    EXPECT_EQ(0u, s.ext.payloadLength);
    EXPECT_EQ(0u, s.ext.payloadRemaining);
    // The reset clears the payload fields but keeps the lowered chunk length.
    EXPECT_EQ(2230u, s.ext.chunkLength);

    s.stagedBytes.clear();
    s.steps.clear();
    s.feed(payload(next));
    EXPECT_EQ((std::vector<Staged>{{1000, kNew}}), s.steps);
    EXPECT_EQ(next, s.stagedBytes);
}

TEST(WmaStagingTest, EmptyInputReportsNoData) {
    Stager s(2230);
    uint8_t byte = 0;
    s.ext.inputBuffer = &byte;
    s.ext.inputLength = 0;
    // An arbitrary value that must survive: with no input the call leaves the record's staged
    // length and input pointer alone.
    s.ext.stagedLength = 7;
    ::testing::internal::CaptureStdout();
    const uint32_t answer = WMADataGetInput(&s.ext);
    // Pushes the trace, which has no line end, out of the stdio buffer before the capture is read.
    fflush(stdout);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(kWmaInputNoData, answer);
    // Pins the numeric value of the constant as well as its name.
    EXPECT_EQ(0x80040005u, answer);
    EXPECT_EQ("---->no data", out);
    EXPECT_EQ(&byte, s.ext.inputBuffer);
    EXPECT_EQ(7u, s.ext.stagedLength);
}

TEST(WmaStagingTest, SkipRestOfBlockMovesToTheNextBlockOrPayload) {
    // Half-way through the second block of a three-block payload.
    Stager s(2230);
    const Bytes body = counting(3 * 2230);
    Bytes buffer = concat({le32(3 * 2230), body});
    s.ext.inputBuffer = buffer.data();
    s.ext.inputLength = static_cast<uint32_t>(buffer.size());
    ASSERT_EQ(kNew, WMADataGetInput(&s.ext));
    // Acts as if 1000 bytes of the second block were already consumed. Pointer, length and
    // remainder have to move together, or the framing would no longer match the input.
    s.ext.inputBuffer += 1000;
    s.ext.inputLength -= 1000;
    s.ext.payloadRemaining -= 1000;

    // 3460 bytes of the payload are left, of which 1230 belong to the broken block; dropping them
    // leaves the 2230 of the third.
    WMADataSkipRestOfBlock(&s.ext);
    EXPECT_EQ(2230u, s.ext.payloadRemaining);
    EXPECT_EQ(kNew, WMADataGetInput(&s.ext));
    // The third block starts at payload byte 4460; without the skip the staged bytes would start
    // at 3230.
    EXPECT_EQ(0, memcmp(s.staging.data(), body.data() + 2 * 2230, 2230));

    // At a block boundary nothing is dropped.
    s.ext.payloadRemaining = 0;
    Bytes next = payload(counting(2230));
    s.ext.inputBuffer = next.data();
    s.ext.inputLength = static_cast<uint32_t>(next.size());
    WMADataSkipRestOfBlock(&s.ext);
    EXPECT_EQ(next.size(), s.ext.inputLength);
}

}  // namespace
