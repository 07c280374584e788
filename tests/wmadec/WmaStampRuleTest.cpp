// Which times stamp WMADecoder's output, over a scripted core whose PCM
// times are good, absent or wrong in the ways a device core may get them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeAudec.h"
#include "ScriptedSource.h"
#include "WmaTestUtil.h"
#include "wmadec/WMADecoder.h"

using namespace android;
using namespace kztest;

namespace {

// Every output of a run: its time, whether it held PCM, and for PCM the
// index of its pull and the true time of its first sample (100 ns ticks).
struct Stamped {
    int64_t timeUs;
    bool pcm;
    uint32_t pull;
    int64_t trueTicks;
};

struct Decoding {
    std::vector<Stamped> outputs;
    status_t end = OK;
    std::string trace;
};

// Reads until a status other than OK, the first `seekAfter` reads after the
// decoder information plainly, the next one with a seek to `seekUs`.
Decoding readStamps(const sp<ScriptedSource>& source, size_t seekAfter, int64_t seekUs) {
    Decoding run;
    sp<MediaSource> decoder = new WMADecoder(source);
    EXPECT_EQ(OK, decoder->start());
    ::testing::internal::CaptureStdout();
    MediaBuffer* buffer = nullptr;
    EXPECT_EQ(OK, decoder->read(&buffer));  // the decoder information
    if (buffer) buffer->release();
    size_t pulls = 0;
    for (size_t i = 0; i < 1000; ++i) {
        MediaSource::ReadOptions seek;
        seek.setSeekTo(seekUs);
        run.end = decoder->read(&buffer, i == seekAfter ? &seek : nullptr);
        if (run.end != OK) break;
        Stamped s{-1, buffer->range_length() != 0, 0, -1};
        EXPECT_TRUE(buffer->meta_data()->findInt64(kKeyTime, &s.timeUs));
        if (s.pcm && pulls < fakeCore().pulledTrueTicks.size()) {
            s.pull = static_cast<uint32_t>(pulls);
            s.trueTicks = fakeCore().pulledTrueTicks[pulls++];
        }
        run.outputs.push_back(s);
        buffer->release();
    }
    run.trace = ::testing::internal::GetCapturedStdout();
    decoder->stop();
    return run;
}

// 32000 Hz stereo, so that one frame of 2048 samples lasts 64 ms exactly.
// Payload k, one block and one frame, lies at 1 s + k frames, and from
// payload 10 on 2 s later still: audio the container lost. The core drops
// two frames of start-up after its initialisation and after a reset.
constexpr int64_t kFrameUs = 64000;
constexpr size_t kPayloads = 44;
constexpr size_t kGapAt = 10;
constexpr size_t kSeekAfter = 7;  // reads, payloads 0 to 6
constexpr size_t kSeekTo = 3;     // payload

int64_t payloadTimeUs(size_t k) {
    return 1000000 + static_cast<int64_t>(k) * kFrameUs + (k >= kGapAt ? 2000000 : 0);
}

Decoding decodeGapAndSeek(int64_t (*coreTimes)(int64_t trueTicks, uint32_t pull)) {
    resetFakeCore();
    fakeCore().frameSamples = 2048;
    fakeCore().startupFrames = 2;
    fakeCore().pcmTimes = coreTimes;
    sp<MetaData> format = new MetaData;
    format->setInt32(kKeyChannelCount, 2);
    format->setInt32(kKeySampleRate, 32000);
    sp<ScriptedSource> source = new ScriptedSource(format);
    DecoderInfo info;
    info.rate = 32000;
    source->add(Step::timed(info.bytes(), 0));
    for (size_t k = 0; k < kPayloads; ++k) {
        source->add(Step::timed(payload(counting(100, k)), payloadTimeUs(k)));
    }
    source->onSeek(payloadTimeUs(kSeekTo), 1 + kSeekTo);
    return readStamps(source, kSeekAfter, payloadTimeUs(kSeekTo));
}

// Frames of 64 ms from `fromMs` on.
std::vector<int64_t> framesFrom(int64_t fromMs, size_t n) {
    std::vector<int64_t> times;
    for (size_t i = 0; i < n; ++i) times.push_back((fromMs + static_cast<int64_t>(i) * 64) * 1000);
    return times;
}

std::vector<int64_t> concat(std::initializer_list<std::vector<int64_t>> parts) {
    std::vector<int64_t> all;
    for (const std::vector<int64_t>& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The input times' stamps of that run. A payload's time becomes the base
// where one is awaited (after the start and the seek); once the input passes
// the next mark, the output after the buffer that passed it takes that
// buffer's time and the mark moves on by 2 s. With the core's start-up the
// stamps run a frame behind the audio, and the output after the gap's first
// payload follows the gap.
const std::vector<int64_t> kInputTimesStamps = concat({
    {1000000, 1000000},                // payloads 0 and 1: start-up, no PCM
    framesFrom(1064, 5),               // payloads 2 to 6
    {1192000, 1192000},                // the seek lands on payload 3: start-up again
    framesFrom(1256, 6),               // payloads 5 to 10
    framesFrom(3640, kPayloads - 11),  // payloads 11 on, after the gap
});

int64_t noTime(int64_t, uint32_t) { return -1; }
int64_t zero(int64_t, uint32_t) { return 0; }
int64_t constant(int64_t, uint32_t) { return 123456789; }
int64_t trueTime(int64_t ticks, uint32_t) { return ticks; }
// True on even pulls, 5 s ahead on odd ones.
int64_t jumping(int64_t ticks, uint32_t pull) { return ticks + (pull % 2) * 50000000; }
// 100 ms late on the second pull, 20 ms on the third: each near the PCM
// count, but the third before the second.
int64_t goingBack(int64_t ticks, uint32_t pull) {
    return ticks + (pull == 1 ? 1000000 : pull == 2 ? 200000 : 0);
}

struct CoreCase {
    const char* name;
    int64_t (*times)(int64_t, uint32_t);
    // Outputs before this one that hold PCM carry the core's time; the
    // others, and all from it on, the input times' stamps.
    size_t coreTimesUntil;
    size_t coreTimesLines;
};

TEST(WmaStampRule, CoreTimesStampOnlyWhileTheyBehaveAsTimes) {
    const CoreCase cases[] = {
        {"no time (-1)", noTime, 0, 0},
        {"always 0", zero, 0, 0},
        {"a constant", constant, 0, 0},
        // Taken at its first pull, given up at its second.
        {"jumping", jumping, 3, 1},
        // Taken at its first two pulls, given up at its third.
        {"going back", goingBack, 4, 1},
        // Followed over the seek back, given up where the container's times
        // jump over the lost audio.
        {"true times", trueTime, 14, 1},
    };
    for (const CoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoding run = decodeGapAndSeek(c.times);
        EXPECT_EQ(ERROR_END_OF_STREAM, run.end);
        ASSERT_EQ(kInputTimesStamps.size(), run.outputs.size());
        for (size_t i = 0; i < run.outputs.size(); ++i) {
            const Stamped& o = run.outputs[i];
            const bool coreStamps = o.pcm && i < c.coreTimesUntil;
            EXPECT_EQ(coreStamps ? c.times(o.trueTicks, o.pull) / 10 : kInputTimesStamps[i],
                      o.timeUs)
                << "output " << i;
        }
        EXPECT_EQ(c.coreTimesLines, occurrences(run.trace, kCoreTimesLine)) << run.trace;
        EXPECT_EQ(1u, occurrences(run.trace, kInputTimesLine)) << run.trace;
    }
}

TEST(WmaStampRule, TrueTimesInTheContainersMillisecondsStayInUse) {
    // 44100 Hz, so that the payload times, whole milliseconds, fall up to
    // 1 ms before the audio's; a seek goes back.
    resetFakeCore();
    fakeCore().frameSamples = 2048;
    fakeCore().startupFrames = 2;
    fakeCore().pcmTimes = trueTime;
    sp<MetaData> format = new MetaData;
    format->setInt32(kKeyChannelCount, 2);
    format->setInt32(kKeySampleRate, 44100);
    sp<ScriptedSource> source = new ScriptedSource(format);
    source->add(Step::timed(DecoderInfo{}.bytes(), 0));
    std::vector<int64_t> timesUs;
    for (int64_t k = 0; k < 60; ++k) {
        timesUs.push_back(k * 2048 * 1000 / 44100 * 1000);
        source->add(Step::timed(payload(counting(100, k)), timesUs.back()));
    }
    source->onSeek(timesUs[20], 1 + 20);
    const Decoding run = readStamps(source, 50, timesUs[20]);
    EXPECT_EQ(ERROR_END_OF_STREAM, run.end);
    size_t pcm = 0;
    for (const Stamped& o : run.outputs) {
        if (!o.pcm) continue;
        ++pcm;
        EXPECT_EQ(o.trueTicks / 10, o.timeUs);
    }
    EXPECT_EQ(48u + 38u, pcm);
    EXPECT_EQ(1u, occurrences(run.trace, kCoreTimesLine)) << run.trace;
    EXPECT_EQ(0u, occurrences(run.trace, kInputTimesLine)) << run.trace;
}

}  // namespace
