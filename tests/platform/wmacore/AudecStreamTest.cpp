// The core's states, block gathering, pulls, drain, reset, damaged blocks
// and time stamps, on a stream encoded for the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "CoreHarness.h"

#ifdef KZ_COUNT_ALLOCATIONS
#include "AllocationCounter.h"
#endif

namespace wmacoretest {
namespace {

class AudecStream : public testing::Test {
protected:
    // Failures here surface in SetUp, so that each test fails rather than
    // being reported as skipped.
    static void SetUpTestSuite() {
        const std::string path =
            testing::TempDir() + "wmacore_stream_" + std::to_string(getpid()) + ".wma";
        // Each step runs only if the one before it succeeded, so the recorded error names the
        // first thing that went wrong. The tests index payloads up to 8 and compare several frames
        // after a damaged one, which is why a short stream is turned down.
        if (!encodeTestFile(path, "wmav2", 44100, 2, 128000, 1.5)) {
            sSetupError = "ffmpeg could not encode " + path;
        } else if (!demuxFile(path, &sStream) || sStream.payloads.size() <= 12) {
            sSetupError = "no stream of more than 12 payloads in " + path;
        } else {
            sReference = decodeStream(sStream);
            // An empty or faulty reference would make the later comparisons meaningless, so it
            // counts as a setup failure.
            if (sReference.errors != 0 || sReference.pcm.empty()) {
                sSetupError = "the whole-block decode failed";
            }
        }
        // Reached on every path; the tests work from the payloads held in memory.
        std::filesystem::remove(path);
    }

    void SetUp() override { ASSERT_TRUE(sSetupError.empty()) << sSetupError; }

    static uint32_t blockSize() { return sStream.format.nBlockAlign; }
    static const std::vector<uint8_t>& payload(size_t i) { return sStream.payloads[i]; }

    // Encoded once and shared by the whole suite. Tests must leave it unchanged and copy it before
    // altering a payload, or later tests would compare against different data.
    static DemuxedStream sStream;
    static CoreRun sReference;  // whole blocks, pulls of 2048
    static std::string sSetupError;
};

DemuxedStream AudecStream::sStream;
CoreRun AudecStream::sReference;
std::string AudecStream::sSetupError;

TEST_F(AudecStream, StatesFollowInputDecodeAndPulls) {
    ASSERT_EQ(payload(2).size(), blockSize()) << "the test stream has one block per payload";
    Core core(sStream.format);
    ASSERT_TRUE(core.ready());
    AudecInstance* in = core.instance();
    // A reference into core, so direct calls and the harness's own helpers work on the same state.
    AudecState& state = core.state();
    uint32_t ready = 99;
    uint32_t count = 0;
    // Room for 4096 stereo frames. Requests, capacities and counts of audecGetPCM are in frames,
    // while the buffer holds two samples for each.
    std::vector<int16_t> out(2 * 4096);

    // The first two blocks prime the codec: a block taken without a frame
    // yet asks to decode again, then for input.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(audecInput(in, payload(i).data(), blockSize(), 1, 0, 0, 0, &state, nullptr),
                  kAudecOk);
        EXPECT_EQ(audecDecode(in, &ready, &state, nullptr), kAudecOk);
        EXPECT_EQ(state, kAudecStateDecode);
        EXPECT_EQ(audecDecode(in, &ready, &state, nullptr), kAudecOk);
        EXPECT_EQ(state, kAudecStateInput);
    }

    const uint8_t* block = payload(2).data();
    // Rounded down, with the second piece taking the rest: a block of 2973 bytes would split into
    // 1486 and 1487. The flag after the size is 1 for the first piece and 0 for the one that
    // continues it.
    const uint32_t half = blockSize() / 2;

    EXPECT_EQ(audecInput(in, block, half, 1, 0, 0, 0, &state, nullptr), kAudecOk);
    EXPECT_EQ(state, kAudecStateDecode);
    // Decoding an incomplete block is not an error: the core keeps the bytes, reports no frames
    // and asks for more input.
    EXPECT_EQ(audecDecode(in, &ready, &state, nullptr), kAudecOk);
    EXPECT_EQ(state, kAudecStateInput) << "half a block cannot decode";
    EXPECT_EQ(ready, 0u);

    EXPECT_EQ(audecInput(in, block + half, blockSize() - half, 0, 0, 0, 0, &state, nullptr),
              kAudecOk);
    EXPECT_EQ(state, kAudecStateDecode);
    EXPECT_EQ(audecDecode(in, &ready, &state, nullptr), kAudecOk);
    ASSERT_EQ(state, kAudecStatePCM);
    ASSERT_GT(ready, 100u);

    // The smaller of request and capacity decides. Here the request of 100 is below the capacity
    // of 4096; in the next pull the capacity of 50 is below the request.
    EXPECT_EQ(audecGetPCM(in, 100, &count, out.data(), 4096, nullptr, nullptr, &state), kAudecOk);
    EXPECT_EQ(count, 100u) << "the request bounds the pull";
    EXPECT_EQ(state, kAudecStatePCM);
    EXPECT_EQ(audecGetPCM(in, 4096, &count, out.data(), 50, nullptr, nullptr, &state), kAudecOk);
    EXPECT_EQ(count, 50u) << "the capacity bounds the pull";
    uint32_t bytes = 0;
    EXPECT_EQ(audecGetPCM(in, 4096, &count, out.data(), 4096, &bytes, nullptr, &state), kAudecOk);
    // What the pulls of 100 and 50 left over. With 2048 frames ready that is 1898 frames, or 1898
    // * 2 channels * 2 bytes = 7592 bytes.
    EXPECT_EQ(count, ready - 150);
    EXPECT_EQ(bytes, count * 2 * 2);
    EXPECT_EQ(state, kAudecStateDecode) << "drained";
    // A pull with nothing pending succeeds with a count of 0 and leaves the state alone, so a
    // caller may pull once too often.
    EXPECT_EQ(audecGetPCM(in, 4096, &count, out.data(), 4096, nullptr, nullptr, &state), kAudecOk);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(state, kAudecStateDecode);
    EXPECT_EQ(audecDecode(in, &ready, &state, nullptr), kAudecOk);
    EXPECT_EQ(state, kAudecStateInput);

    // End of input: the frame the codec holds comes out, then the end.
    EXPECT_EQ(audecInput(in, nullptr, 0, 0, 1, 0, 0, &state, nullptr), kAudecOk);
    EXPECT_EQ(state, kAudecStateDecode);
    EXPECT_EQ(audecDecode(in, &ready, &state, nullptr), kAudecOk);
    ASSERT_EQ(state, kAudecStatePCM);
    EXPECT_EQ(audecGetPCM(in, 4096, &count, out.data(), 4096, nullptr, nullptr, &state), kAudecOk);
    EXPECT_EQ(count, ready);
    EXPECT_EQ(audecDecode(in, &ready, &state, nullptr), kAudecEndOfStream);
    EXPECT_EQ(state, kAudecStateDone);
    // The end is stable: asking again gives the same status and state.
    EXPECT_EQ(audecDecode(in, &ready, &state, nullptr), kAudecEndOfStream);
    EXPECT_EQ(state, kAudecStateDone);
    EXPECT_EQ(audecInput(in, block, blockSize(), 1, 0, 0, 0, &state, nullptr), kAudecErrBadState)
        << "input after its end";
}

TEST_F(AudecStream, ChunkSizesDoNotChangeThePcm) {
    // Sizes below a block make the core gather a block over several calls, and one byte less than
    // a block leaves a single byte for a later call. The result must be bit-exact, not merely
    // close.
    const uint32_t sizes[] = {1, 7, 333, blockSize() - 1, blockSize(), 20480};
    for (uint32_t size : sizes) {
        SCOPED_TRACE("chunks of " + std::to_string(size));
        const CoreRun run = decodeStream(sStream, size);
        EXPECT_EQ(run.errors, 0);
        EXPECT_EQ(run.pcm, sReference.pcm);
    }
}

TEST_F(AudecStream, PullSizesDoNotChangeThePcm) {
    // In frames. With frames of 2048, a pull of 2047 leaves one behind and a pull of 5000 asks for
    // more than is there. The chunk size stays fixed, so only the pulls vary.
    const uint32_t sizes[] = {1, 441, 2047, 2048, 5000};
    for (uint32_t size : sizes) {
        SCOPED_TRACE("pulls of " + std::to_string(size));
        const CoreRun run = decodeStream(sStream, 20480, size);
        EXPECT_EQ(run.errors, 0);
        EXPECT_EQ(run.pcm, sReference.pcm);
    }
}

TEST_F(AudecStream, ChunkOfSeveralBlocksDecodesEach) {
    Core core(sStream.format);
    std::vector<int16_t> pcm;
    for (size_t i = 0; i < sStream.payloads.size(); i += 3) {
        std::vector<uint8_t> chunk;
        // The last chunk holds fewer than three payloads when their number is not a multiple of
        // three.
        for (size_t j = i; j < std::min(i + 3, sStream.payloads.size()); ++j) {
            chunk.insert(chunk.end(), payload(j).begin(), payload(j).end());
        }
        ASSERT_EQ(audecInput(core.instance(), chunk.data(), static_cast<uint32_t>(chunk.size()), 1,
                             0, 0, 0, &core.state(), nullptr),
                  kAudecOk);
        // The core must work through all blocks of the chunk before it asks for input; asking
        // after the first would lose the others and shorten the PCM.
        EXPECT_EQ(core.runUntilInputNeeded(&pcm), 0);
    }
    EXPECT_EQ(core.drain(&pcm), 0);
    EXPECT_EQ(pcm, sReference.pcm);
}

TEST_F(AudecStream, EndOfInputDrainsTheLastFrameAndDropsAnUnfinishedBlock) {
    Core core(sStream.format);
    std::vector<int16_t> pcm;
    for (const std::vector<uint8_t>& p : sStream.payloads) core.feedPayload(p, 20480, &pcm);
    const size_t beforeDrain = pcm.size();
    EXPECT_LT(beforeDrain, sReference.pcm.size()) << "the codec holds a frame until the end";

    // Half a block arrives before the end: it cannot decode and is dropped.
    ASSERT_EQ(audecInput(core.instance(), payload(0).data(), blockSize() / 2, 1, 0, 0, 0,
                         &core.state(), nullptr),
              kAudecOk);
    EXPECT_EQ(core.runUntilInputNeeded(&pcm), 0);
    EXPECT_EQ(pcm.size(), beforeDrain);
    // The drain brings out the held frame and nothing else: the total equals the reference, so the
    // half block added no samples and raised no error.
    EXPECT_EQ(core.drain(&pcm), 0);
    EXPECT_EQ(core.state(), kAudecStateDone);
    EXPECT_EQ(pcm, sReference.pcm);
}

TEST_F(AudecStream, ResetDropsPendingPcmAndRestartsAtTheNextBlock) {
    // Blocks 0 to 5 go in before the reset and 6 and 7 are passed over, as in a jump forward. The
    // result must match a core that has seen nothing before block 8.
    const size_t restartAt = 8;
    // A fresh core fed from the restart block on.
    Core fresh(sStream.format);
    std::vector<int16_t> expected;
    for (size_t i = restartAt; i < sStream.payloads.size(); ++i) {
        fresh.feedPayload(payload(i), 20480, &expected);
    }
    fresh.drain(&expected);

    Core core(sStream.format);
    std::vector<int16_t> before;
    for (size_t i = 0; i < 5; ++i) core.feedPayload(payload(i), 20480, &before);
    ASSERT_EQ(audecInput(core.instance(), payload(5).data(), blockSize(), 1, 0, 0, 0, &core.state(),
                         nullptr),
              kAudecOk);
    ASSERT_EQ(audecDecode(core.instance(), nullptr, &core.state(), nullptr), kAudecOk);
    ASSERT_EQ(core.state(), kAudecStatePCM) << "PCM is pending when the reset comes";

    EXPECT_EQ(audecReset(core.instance()), kAudecOk);
    int16_t out[2 * 2048];
    uint32_t count = 99;
    // A separate state that still says PCM, like a caller that has not noticed the reset. The pull
    // must find nothing, although block 5 had been decoded.
    AudecState state = kAudecStatePCM;
    EXPECT_EQ(audecGetPCM(core.instance(), 2048, &count, out, 2048, nullptr, nullptr, &state),
              kAudecOk);
    EXPECT_EQ(count, 0u);
    // audecReset takes no state argument, so the harness still holds the value from before and
    // would go on pulling.
    core.state() = kAudecStateInput;  // as the stream layer sets it after a reset

    std::vector<int16_t> after;
    for (size_t i = restartAt; i < sStream.payloads.size(); ++i) {
        core.feedPayload(payload(i), 20480, &after);
    }
    core.drain(&after);
    EXPECT_EQ(after, expected);

    // After the end, a reset starts the stream again.
    EXPECT_EQ(audecReset(core.instance()), kAudecOk);
    // The state was done after the drain. Feeding the whole stream again must give the full
    // reference, which shows that the end of input is forgotten too.
    core.state() = kAudecStateInput;
    std::vector<int16_t> again;
    for (const std::vector<uint8_t>& p : sStream.payloads) core.feedPayload(p, 20480, &again);
    core.drain(&again);
    EXPECT_EQ(again, sReference.pcm);
}

TEST_F(AudecStream, DamagedBlockCostsItsAudioAndDecodingGoesOn) {
    // A copy, because the stream is shared with the other tests.
    DemuxedStream damaged = sStream;
    const size_t bad = 6;
    std::fill(damaged.payloads[bad].begin(), damaged.payloads[bad].end(), 0xFF);

    Core core(damaged.format);
    std::vector<int16_t> pcm;
    int errors = 0;
    for (size_t i = 0; i < damaged.payloads.size(); ++i) {
        errors += core.feedPayload(damaged.payloads[i], 20480, &pcm);
        if (i == bad) {
            EXPECT_EQ(core.state(), kAudecStateInput) << "ready for the next block";
        }
    }
    errors += core.drain(&pcm);
    // The damage is reported once, for the block that carries it, and not again for its neighbours
    // or by the drain.
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(core.state(), kAudecStateDone);
    // 2048 frames of two channels, 4096 samples in the interleaved PCM.
    const size_t frameSamples = 2048 * 2;
    EXPECT_EQ(pcm.size(), sReference.pcm.size() - frameSamples) << "one frame lost";
    // The last frames, far from the damage, are untouched.
    const size_t tail = 4 * frameSamples;
    // Compared from the end, since everything after the lost frame sits 4096 samples earlier than
    // in the reference. Four frames are 16384 samples.
    EXPECT_TRUE(std::equal(pcm.end() - tail, pcm.end(), sReference.pcm.end() - tail));
}

// Chunks of any size and flag, some of them garbage: every step returns, the
// core settles after each chunk and ends after the drain.
TEST_F(AudecStream, ArbitraryChunksAndGarbageNeverStallTheCore) {
    Core core(sStream.format);
    std::vector<uint8_t> bytes;
    // Joined into one run of bytes, so that the chunks below ignore where blocks begin and end.
    for (const std::vector<uint8_t>& p : sStream.payloads)
        bytes.insert(bytes.end(), p.begin(), p.end());
    // A fixed seed makes the sequence the same on every run, so a failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        // The low eight bits are dropped because the low bits of such a generator repeat after
        // short periods.
        return (seed >> 8) % range;
    };
    // Looks at one byte in 97 and replaces about a quarter of those, so damaged blocks come mixed
    // with intact ones.
    for (size_t i = 0; i < bytes.size(); i += 97) {
        if (next(4) == 0) bytes[i] = static_cast<uint8_t>(next(256));
    }
    std::vector<int16_t> pcm;
    size_t offset = 0;
    while (offset < bytes.size()) {
        // From 0 to just under three blocks, cut to what is left. A length of 0 is a valid input
        // as well; it leaves the offset in place and the next round draws another length.
        const uint32_t length =
            std::min<uint32_t>(next(3 * blockSize()), static_cast<uint32_t>(bytes.size() - offset));
        const AudecStatus status = audecInput(core.instance(), bytes.data() + offset, length,
                                              next(2), 0, 0, 0, &core.state(), nullptr);
        ASSERT_EQ(status, kAudecOk);
        // The added 1 keeps the pull size above zero, as a pull of no frames could not empty the
        // core.
        core.runUntilInputNeeded(&pcm, 1 + next(3000));
        ASSERT_TRUE(core.state() == kAudecStateInput) << "settled for the next chunk";
        offset += length;
    }
    core.drain(&pcm);
    EXPECT_EQ(core.state(), kAudecStateDone);
    // An odd number of samples would mean that half a stereo frame was handed out.
    EXPECT_EQ(pcm.size() % 2, 0u);
}

TEST_F(AudecStream, PullsCarryTheTimeOfTheirFirstSample) {
    Core core(sStream.format);
    AudecInstance* in = core.instance();
    AudecState& state = core.state();
    int16_t out[2 * 2048];
    uint32_t count = 0;
    int64_t time = 0;

    std::vector<int16_t> primed;
    core.feedPayload(payload(0), 20480, &primed);
    core.feedPayload(payload(1), 20480, &primed);
    ASSERT_EQ(state, kAudecStateInput);
    // In units of 100 ns, as the check on 441 samples shows: 10 ms are 100000 units. This value is
    // 1.234 s.
    const int64_t blockTime = 12340000;
    ASSERT_EQ(audecInput(in, payload(2).data(), blockSize(), 1, 0, 1, blockTime, &state, nullptr),
              kAudecOk);
    ASSERT_EQ(audecDecode(in, nullptr, &state, nullptr), kAudecOk);
    ASSERT_EQ(state, kAudecStatePCM);
    EXPECT_EQ(audecGetPCM(in, 441, &count, out, 2048, nullptr, &time, &state), kAudecOk);
    EXPECT_EQ(time, blockTime);
    EXPECT_EQ(audecGetPCM(in, 441, &count, out, 2048, nullptr, &time, &state), kAudecOk);
    EXPECT_EQ(time, blockTime + 100000) << "441 samples at 44100 Hz are 10 ms";
    // Each pull overwrites time, so the value left is that of the last one. Of a 2048-frame block
    // 1166 frames remain, which one pull takes; 882 / 44100 s is 20 ms, hence 200000.
    while (state == kAudecStatePCM) {
        audecGetPCM(in, 2048, &count, out, 2048, nullptr, &time, &state);
    }
    EXPECT_EQ(time, blockTime + 200000) << "the rest of the frame, from sample 882";
    EXPECT_EQ(audecGetPCM(in, 2048, &count, out, 2048, nullptr, &time, &state), kAudecOk);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(time, -1) << "a pull that hands out nothing has no time";

    // Moves the drained core from decode to asking for input, which the next block needs.
    ASSERT_EQ(audecDecode(in, nullptr, &state, nullptr), kAudecOk);
    // The flag before the time is 0, so the block has no stamp. The core must report -1 and not
    // count on from the earlier block.
    ASSERT_EQ(audecInput(in, payload(3).data(), blockSize(), 1, 0, 0, 0, &state, nullptr),
              kAudecOk);
    ASSERT_EQ(audecDecode(in, nullptr, &state, nullptr), kAudecOk);
    ASSERT_EQ(state, kAudecStatePCM);
    EXPECT_EQ(audecGetPCM(in, 2048, &count, out, 2048, nullptr, &time, &state), kAudecOk);
    EXPECT_GT(count, 0u);
    EXPECT_EQ(time, -1) << "a block without a time stamp";
}

#ifdef KZ_COUNT_ALLOCATIONS
// The core itself allocates nothing per block. libavcodec takes six small
// blocks for each block it decodes: a reference to the packet, a pooled
// reference per output plane, and three for the frame's bookkeeping. Any
// allocation of the core's own would show above that.
constexpr uint64_t kCodecAllocationsPerBlock = 6;

TEST_F(AudecStream, AllocatesOnlyWhatTheCodecTakesPerBlock) {
    Core core(sStream.format);
    std::vector<int16_t> pcm;
    // Reserved up front, so that growth of the test's own vector is not counted against the core.
    pcm.reserve(sReference.pcm.size());
    // The first four blocks run before counting starts, which leaves the codec's start and
    // first-use allocations out of the figure.
    for (size_t i = 0; i < 4; ++i) core.feedPayload(payload(i), 20480, &pcm);
    const size_t blocks = sStream.payloads.size() - 4;
    kztest::startCountingAllocations();
    for (size_t i = 4; i < sStream.payloads.size(); ++i) core.feedPayload(payload(i), 20480, &pcm);
    const uint64_t allocations = kztest::stopCountingAllocations();
    RecordProperty("allocations", static_cast<int>(allocations));
    RecordProperty("blocks", static_cast<int>(blocks));
    // An upper bound over the whole run: 50 counted blocks would allow 300 allocations.
    EXPECT_LE(allocations, blocks * kCodecAllocationsPerBlock);
    // Confirms that the counted run really decoded everything. There is no drain here, so the held
    // frame of 4096 samples is missing.
    EXPECT_EQ(pcm.size(), sReference.pcm.size() - 2048 * 2) << "all but the drained frame";
}
#endif

}  // namespace
}  // namespace wmacoretest
