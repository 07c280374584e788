// The progress line as text: fitted to the terminal's width, a bar and a
// percentage only against a duration the container states, one line for a
// run over many files, whose speed counts the audio of the files still
// decoding.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Progress.h"
#include "ProgressText.h"

namespace {

using kzdecode::BatchProgress;
using kzdecode::DecodedAudioScope;
using kzdecode::Progress;
using kzdecode::TrackProgress;

TrackProgress track(double seconds, double duration, bool estimated) {
    TrackProgress progress;
    progress.positionUs = static_cast<int64_t>(seconds * 1e6);
    progress.durationUs = static_cast<int64_t>(duration * 1e6);
    progress.estimated = estimated;
    progress.mediaSeconds = seconds;
    progress.wallSeconds = seconds / 30;  // 30x real time
    return progress;
}

struct TrackCase {
    int width;
    TrackProgress progress;
    const char* text;
};

const TrackCase kTrackCases[] = {
    // The bar takes at most 40 columns, and shrinks to leave the figures whole.
    {80, track(15, 30, false),
     "[####################....................]  50% 15.0 / 30.0 s, 30.0x"},
    {40, track(15, 30, false), "[#####......]  50% 15.0 / 30.0 s, 30.0x"},
    // Then the figures shorten, then the bar goes.
    {20, track(15, 30, false), "[###...]  50% 30.0x"},
    {8, track(15, 30, false), "50%"},
    {1, track(15, 30, false), ""},
    {0, track(15, 30, false), ""},
    // Past a stated duration the bar stays full.
    {40, track(31, 30, false), "[###########] 100% 31.0 / 30.0 s, 30.0x"},
    // An estimate (ADTS) is marked and gets neither a bar nor a percentage.
    {80, track(12600, 13064, true), "12600.0 s of ~13064 s, 30.0x"},
    {20, track(12600, 13064, true), "12600.0 s, 30.0x"},
    {10, track(12600, 13064, true), "12600.0 s"},
    // No duration at all: the position and the speed.
    {80, track(12.5, 0, false), "12.5 s, 30.0x"},
};

TEST(ProgressText, TrackLineFitsTheWidthAndMarksAnEstimate) {
    for (const TrackCase& c : kTrackCases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << ", " << c.text);
        EXPECT_EQ(kzdecode::trackProgressText(c.width, c.progress), c.text);
    }
}

TEST(ProgressText, NoLineReachesTheLastColumn) {
    const TrackProgress states[] = {track(0, 30, false), track(1234.5, 98765.4, false),
                                    track(99999, 1, true), track(5, 0, false)};
    for (int width = 0; width <= 200; ++width) {
        for (const TrackProgress& state : states) {
            const size_t room = width > 0 ? static_cast<size_t>(width - 1) : 0;
            EXPECT_LE(kzdecode::trackProgressText(width, state).size(), room) << width;
        }
        BatchProgress batch;
        batch.done = 12345;
        batch.total = 99999;
        batch.failed = 321;
        batch.mediaSeconds = 123456.7;
        batch.wallSeconds = 9.5;
        EXPECT_LE(kzdecode::batchProgressText(width, batch).size(),
                  width > 0 ? static_cast<size_t>(width - 1) : 0u)
            << width;
    }
}

TEST(ProgressText, BatchLineCountsFilesAndFailuresAndGivesTheSpeed) {
    BatchProgress batch;
    batch.done = 3;
    batch.failed = 1;
    batch.total = 10;
    batch.mediaSeconds = 12;
    batch.wallSeconds = 2;
    const std::pair<int, const char*> cases[] = {
        {80, "3/10 files, 1 failed, 12.0 s of audio, 6.0x"},
        {30, "3/10 files, 1 failed, 6.0x"},
        {20, "3/10, 1 failed"},
        {10, "3/10"},
        {3, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kzdecode::batchProgressText(c.first, batch), c.second) << c.first;
    }
}

// A long file moves the run's speed while it decodes: what its decode
// reached counts at once, from where it began (after a seek, mid-track),
// never backwards, and the exact count replaces it when it ends.
TEST(DecodedAudio, ARunningDecodeMovesTheSpeedBeforeItFinishes) {
    std::atomic<int64_t> totalUs{0};
    BatchProgress batch;
    batch.total = 1;
    batch.wallSeconds = 2;
    {
        DecodedAudioScope scope(&totalUs);
        Progress progress(false, 0, false);
        for (int64_t positionUs : {30000000, 31000000, 34000000, 33000000}) {
            progress.update(positionUs);
        }
        EXPECT_EQ(totalUs.load(), 4000000);
        batch.mediaSeconds = totalUs.load() / 1e6;
        EXPECT_EQ(kzdecode::batchProgressText(80, batch),
                  "0/1 files, 0 failed, 4.0 s of audio, 2.0x");
        scope.settle(4.0232);
        EXPECT_EQ(totalUs.load(), 4023200);
    }
    // Outside a scope a decode adds to no total.
    Progress unbound(false, 0, false);
    unbound.update(90000000);
    EXPECT_EQ(DecodedAudioScope::current(), nullptr);
    EXPECT_EQ(totalUs.load(), 4023200);
}

// Decodes on several threads add to one total, each settling only its own.
TEST(DecodedAudio, DecodesOnSeveralThreadsAddUp) {
    std::atomic<int64_t> totalUs{0};
    auto decode = [&totalUs](int64_t seconds, double exact) {
        DecodedAudioScope scope(&totalUs);
        Progress progress(false, 0, false);
        for (int64_t s = 0; s <= seconds; ++s) progress.update(s * 1000000);
        scope.settle(exact);
    };
    std::thread first(decode, 10, 10.5);
    std::thread second(decode, 20, 20.25);
    first.join();
    second.join();
    EXPECT_EQ(totalUs.load(), 30750000);
}

}  // namespace
