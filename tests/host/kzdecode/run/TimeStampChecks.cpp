/*
 * Checks that the times kzdecode stamps on its output buffers are true, by looking for each
 * buffer's samples in a reference decode of the same stream. expectTrueStamps decodes the stream
 * whole, has sox or ffmpeg decode it too, and ties reference frames to container times through
 * anchors. Each stamp then leads to an expected reference frame, and the buffer's audio must match
 * within a few frames of it. The same is repeated after three seeks against the same Timeline,
 * which has to be filled in order: samples, channels and rate, anchors, tolerances.
 */
#include "TimeStampChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "HostFixtures.h"
#include "KzdecodeFixtures.h"

namespace kzhost_test {

namespace {

using kztest::TempDir;

// Fractions of the stream's length the seeks go to.
const double kSeekFractions[] = {0.23, 0.52, 0.86};
// Buffers named in a failure message, at the most.
constexpr size_t kNamedBuffers = 3;

// One run of kzdecode. The buffers hold no audio themselves: their firstFrame and frames index
// into wav. Both stay empty when the run failed, so callers check the exit code first.
struct Decoded {
    kztest::CommandResult run;
    kztest::WavData wav;
    std::vector<StampedBuffer> buffers;
};

// Runs kzdecode with a trace and joins the trace to the file it wrote. A negative seekSeconds
// means no seek.
Decoded decode(const StreamUnderTest& stream, const TempDir& dir, double seekSeconds) {
    std::vector<std::string> args = {stream.path, "--trace", "--no-trim",
                                     "-q",        "-o",      dir.file("out.wav")};
    args.insert(args.end(), stream.hostArgs.begin(), stream.hostArgs.end());
    if (seekSeconds >= 0) {
        char seconds[32];
        // Milliseconds are all the command line carries; the caller rounds its target the same
        // way, so both mean the same time.
        snprintf(seconds, sizeof(seconds), "%.3f", seekSeconds);
        args.insert(args.end(), {"--seek", seconds});
    }
    Decoded d;
    d.run = kzdecode_test::runKzdecodeWithLibraries(args);
    std::string error;
    if (d.run.exitCode != 0) return d;
    EXPECT_TRUE(kztest::readWav16(dir.file("out.wav"), &d.wav, &error)) << error;
    d.buffers = stampedBuffers(kztest::parseTrace(d.run.out), d.wav.channels);
    size_t traced = 0;
    for (const StampedBuffer& b : d.buffers) traced += b.frames;
    // The trace counts frames and the file interleaved samples: 1000 stereo frames must come with
    // 2000 samples.
    if (traced * d.wav.channels != d.wav.samples.size()) {
        // Without the trace's account no buffer can be found in the file.
        ADD_FAILURE() << "the trace holds " << traced << " frames of " << d.wav.channels
                      << " channels, the file " << d.wav.samples.size() << " samples";
        // With no buffers left, the later checks fail for want of any, instead of reading samples
        // at places the file may not have.
        d.buffers.clear();
    }
    return d;
}

// Used both for decoding the reference and for probing its timeline, so that the samples and the
// anchors come from the same view of the file.
std::vector<std::string> referenceInputArgs(Reference reference) {
    if (reference == Reference::kFfmpegFramesUntrimmed) return {"-ignore_editlist", "1"};
    return {};
}

bool decodeReference(const StreamUnderTest& stream, std::vector<int16_t>* samples,
                     std::string* error) {
    if (stream.reference == Reference::kSox) {
        // -D turns off sox's dither, which would add noise in the lowest bits and disturb a
        // comparison that counts them.
        std::vector<std::string> argv = {
            "sox", "-D", stream.path, "-t", "raw", "-e", "signed-integer", "-b", "16", "-L"};
        // Placed between the input and the final "-", where sox reads them as options of the
        // output.
        argv.insert(argv.end(), stream.referenceArgs.begin(), stream.referenceArgs.end());
        argv.push_back("-");
        return kztest::referenceDecode(argv, samples, error);
    }
    return kztest::ffmpegDecode(stream.path, referenceInputArgs(stream.reference), samples, error,
                                stream.referenceArgs);
}

// A reference frame whose time the container fixes; the frames after it
// follow at the sample rate up to the next anchor.
struct Anchor {
    // On the host's timeline, after any shift from the reference's own.
    long long timeUs;
    long long frame;
};

// The reference laid out on the container's timeline.
struct Timeline {
    std::vector<int16_t> samples;
    // Channels and rate are taken from kzdecode's whole decode, so the reference samples are read
    // in that layout.
    int channels = 0;
    int rate = 0;
    std::vector<Anchor> anchors;           // in order of time and of frame
    std::vector<long long> packetTimesUs;  // the host's packets; ffmpeg references only
    double tickUs = 0;                     // the container's time precision; 0 for WAV
    // Both tolerances are set by expectTrueStamps once tickUs is known.
    int toleranceFrames = 2;
    long long toleranceUs = 0;

    // Needs channels to be set; the caller asserts that before its first use.
    long long frames() const { return static_cast<long long>(samples.size()) / channels; }

    // The reference frame at a time; a stamp may lie a microsecond before
    // its anchor, as times are rounded to microseconds.
    long long frameAt(long long timeUs) const {
        auto after =
            std::upper_bound(anchors.begin(), anchors.end(), timeUs + 1,
                             [](long long t, const Anchor& anchor) { return t < anchor.timeUs; });
        // The last anchor at or before the time. A time before the first anchor is counted back
        // from that one and can give a negative frame, which matchesAt turns down.
        const Anchor& a = after == anchors.begin() ? anchors.front() : *(after - 1);
        // With anchors at 0 us for frame 0 and 23220 us for frame 1024, at 44100 Hz, a stamp of
        // 23219 us still takes the second anchor and gives frame 1024.
        return a.frame + std::llround(static_cast<double>(timeUs - a.timeUs) * rate / 1e6);
    }

    // The inverse of frameAt, without its microsecond of slack because frames are exact. With the
    // same anchors, frame 1034 lies 10 frames past the second: 23220 + 227 = 23447 us.
    long long timeOf(long long frame) const {
        auto after =
            std::upper_bound(anchors.begin(), anchors.end(), frame,
                             [](long long f, const Anchor& anchor) { return f < anchor.frame; });
        const Anchor& a = after == anchors.begin() ? anchors.front() : *(after - 1);
        return a.timeUs + std::llround(static_cast<double>(frame - a.frame) * 1e6 / rate);
    }
};

// Fills in the anchors, and for ffmpeg references the packet times and the tick. Its assertions
// leave only this function, so the caller has to look for a fatal failure afterwards.
void placeReference(const StreamUnderTest& stream, Timeline* t) {
    if (stream.reference == Reference::kSox) {
        // The sox reference simply starts at time zero and runs on at the sample rate;
        // packetTimesUs stays empty and tickUs 0.
        t->anchors = {{0, 0}};
        return;
    }
    std::string error;
    TrackTimeline host;
    ASSERT_TRUE(probeTimeline(stream.path, {}, false, &host, &error)) << error;
    t->packetTimesUs = host.packetTimesUs;
    t->tickUs = host.tickUs;
    if (stream.reference == Reference::kFfmpegUntimedFrames) {
        ASSERT_FALSE(host.packetTimesUs.empty()) << "ffprobe gave no packet";
        // No frame times are used here: frame 0 is put at the first packet's time and everything
        // else follows at the sample rate.
        t->anchors = {{host.packetTimesUs.front(), 0}};
        return;
    }
    TrackTimeline decoded;
    ASSERT_TRUE(
        probeTimeline(stream.path, referenceInputArgs(stream.reference), true, &decoded, &error))
        << error;
    // From the timeline the reference was decoded on to the host's.
    const long long shiftUs = host.packetTimesUs.front() - decoded.packetTimesUs.front();
    long long frame = 0;
    for (const DecodedFrame& f : decoded.frames) {
        // If the first packet is at -23220 us for the host and at 0 in the reference's timeline, a
        // frame timed 46440 us is anchored at 23220 us. A frame without a time gives no anchor,
        // but its samples still count towards the next one.
        if (f.timed) t->anchors.push_back({f.timeUs + shiftUs, frame});
        frame += f.samples;
    }
    ASSERT_FALSE(t->anchors.empty()) << "ffprobe gave no frame a time";
    // One sample frame too many or too few would displace every anchor behind it.
    ASSERT_EQ(frame, t->frames()) << "ffprobe's frames are not the reference's";
}

// Whether the buffer's frames are the reference's from frame `at` on.
bool matchesAt(const Timeline& t, const Decoded& d, const StampedBuffer& b, long long at,
               int maxLsb) {
    // Must come before the pointers below are formed; callers search past both ends of the
    // reference and rely on getting false there.
    if (at < 0 || at + static_cast<long long>(b.frames) > t.frames()) return false;
    const int16_t* ours = &d.wav.samples[b.firstFrame * t.channels];
    const int16_t* theirs = &t.samples[static_cast<size_t>(at) * t.channels];
    for (size_t i = 0; i < b.frames * t.channels; ++i) {
        // The subtraction is done in int, so even 32767 against -32768 does not overflow.
        if (std::abs(ours[i] - theirs[i]) > maxLsb) return false;
    }
    return true;
}

// The buffer's place in the reference nearest to `expected` within `reach`
// frames, or -1.
long long nearestMatch(const Timeline& t, const Decoded& d, const StampedBuffer& b,
                       long long expected, long long reach, int maxLsb) {
    // Tries expected, then 1 before, 1 after, 2 before and so on. Going outwards matters for audio
    // that repeats, such as a steady tone, where a farther match would report a wrong offset.
    for (long long k = 0; k <= reach; ++k) {
        if (matchesAt(t, d, b, expected - k, maxLsb)) return expected - k;
        if (k > 0 && matchesAt(t, d, b, expected + k, maxLsb)) return expected + k;
    }
    return -1;
}

// Where the buffer's audio really lies, searched over the whole reference.
std::string describeWrongStamp(const Timeline& t, const Decoded& d, const StampedBuffer& b,
                               int maxLsb) {
    const long long expected = t.frameAt(b.timeUs);
    // Long enough to cover the whole reference even from outside it: with 1000 frames and an
    // expected frame of 1500, the search reaches down past frame 0.
    const long long reach = t.frames() + std::llabs(expected);
    const long long found = nearestMatch(t, d, b, expected, reach, maxLsb);
    std::ostringstream text;
    text << "buffer at output frame " << b.firstFrame << " stamped " << b.timeUs << " us: ";
    if (found < 0) {
        text << "its audio matches the reference nowhere";
        return text.str();
    }
    const long long trueUs = t.timeOf(found);
    const double offMs = static_cast<double>(b.timeUs - trueUs) / 1000.0;
    char off[64];
    // Late means the stamp is after the audio's true time: audio from 20000 us stamped 23000 us is
    // "3.000 ms late".
    snprintf(off, sizeof(off), "%.3f ms %s", std::fabs(offMs), offMs > 0 ? "late" : "early");
    text << "its audio is the reference's at " << trueUs << " us, so the stamp is " << off;
    return text.str();
}

// Every buffer from `first` on holds the reference's audio at its stamp.
void expectAudioUnderEveryStamp(const Timeline& t, const Decoded& d, size_t first, int maxLsb) {
    size_t checked = 0;
    size_t wrong = 0;
    std::string details;
    for (size_t i = first; i < d.buffers.size(); ++i) {
        const StampedBuffer& b = d.buffers[i];
        ++checked;
        const long long expected = t.frameAt(b.timeUs);
        if (nearestMatch(t, d, b, expected, t.toleranceFrames, maxLsb) >= 0) continue;
        // Only the first few wrong buffers are described, since each description may search the
        // entire reference.
        if (++wrong <= kNamedBuffers) details += "\n  " + describeWrongStamp(t, d, b, maxLsb);
    }
    // Keeps the check from passing on nothing, when the buffers were cleared or `first` skips them
    // all.
    EXPECT_GT(checked, 0u) << "no buffer to check";
    EXPECT_EQ(wrong, 0u) << wrong << " of " << checked << " buffers are stamped off by more than "
                         << t.toleranceFrames << " frames; the first:" << details;
}

// After a seek whose audio cannot be compared: the first stamp is the time
// of a packet the seek could land on, and the later ones advance by the
// frames handed out.
void expectTimesFollowTheLandingPacket(const Timeline& t, const Decoded& d) {
    const long long first = d.buffers.front().timeUs;
    const bool isPacketTime =
        std::any_of(t.packetTimesUs.begin(), t.packetTimesUs.end(),
                    [first](long long packetUs) { return std::llabs(packetUs - first) <= 1; });
    // A microsecond either way is allowed for rounding.
    EXPECT_TRUE(isPacketTime) << "the first stamp, " << first << " us, is no packet's time";
    size_t wrong = 0;
    std::ostringstream details;
    for (size_t i = 1; i < d.buffers.size(); ++i) {
        const StampedBuffer& b = d.buffers[i];
        // Counted from the landing stamp, not from the previous one, so small errors cannot add up
        // unnoticed: at 48000 Hz a buffer at output frame 4800 must be 100000 us after the first.
        const long long expected =
            first + std::llround(static_cast<double>(b.firstFrame) * 1e6 / t.rate);
        // Asked for separately because a repeated stamp could still lie within the tolerance.
        const bool advances = b.timeUs > d.buffers[i - 1].timeUs;
        if (advances && std::llabs(b.timeUs - expected) <= t.toleranceUs) continue;
        if (++wrong <= kNamedBuffers) {
            details << "\n  buffer at output frame " << b.firstFrame << " stamped " << b.timeUs
                    << " us, " << b.timeUs - expected << " us from the landing time plus the "
                    << "frames before it";
        }
    }
    EXPECT_EQ(wrong, 0u) << wrong << " of " << d.buffers.size() - 1
                         << " stamps do not follow the landing packet's; the first:"
                         << details.str();
}

void expectTrueStampsAfterSeek(const StreamUnderTest& stream, const Timeline& t, const TempDir& dir,
                               double seekSeconds) {
    const Decoded d = decode(stream, dir, seekSeconds);
    ASSERT_EQ(d.run.exitCode, 0) << d.run.err;
    // The timeline's channels and rate are used to index this run's samples too, so a changed
    // format has to end the check here.
    ASSERT_EQ(d.wav.channels, t.channels) << "the seek changed the output format";
    ASSERT_EQ(d.wav.sampleRate, t.rate) << "the seek changed the output format";
    ASSERT_FALSE(d.buffers.empty()) << d.run.out;
    const long long targetUs = std::llround(seekSeconds * 1e3) * 1000;
    // Only landing too late is an error here; an earlier landing is fine as long as the stamps
    // tell the truth about it.
    EXPECT_LE(d.buffers.front().timeUs, targetUs + t.toleranceUs + stream.judgement.startUpUs)
        << "the seek landed after the time asked for";
    if (stream.judgement.timesOnlyAfterSeek) {
        expectTimesFollowTheLandingPacket(t, d);
        return;
    }
    // The first warmUpBuffers are not compared, and the seek has its own sample tolerance.
    expectAudioUnderEveryStamp(t, d, stream.judgement.warmUpBuffers,
                               stream.judgement.maxLsbAfterSeek);
}

}  // namespace

void expectTrueStamps(const StreamUnderTest& stream, const TempDir& dir) {
    const Decoded whole = decode(stream, dir, -1);
    ASSERT_EQ(whole.run.exitCode, 0) << whole.run.err;
    Timeline t;
    std::string error;
    ASSERT_TRUE(decodeReference(stream, &t.samples, &error)) << error;
    t.channels = whole.wav.channels;
    t.rate = whole.wav.sampleRate;
    ASSERT_GT(t.channels, 0);
    ASSERT_GT(t.rate, 0);
    ASSERT_GT(t.frames(), 0);
    placeReference(stream, &t);
    // An assertion that failed in placeReference has only returned from there; going on would use
    // a timeline without anchors.
    if (testing::Test::HasFatalFailure()) return;
    // Two frames plus the container's tick, rounded up. A tick of 1000 us at 44100 Hz is 44.1
    // frames, which gives 2 + 45 = 47. The small subtraction keeps a product a hair above a whole
    // number from costing an extra frame.
    t.toleranceFrames = 2 + static_cast<int>(std::ceil(t.tickUs * t.rate / 1e6 - 1e-9));
    // The same allowance in microseconds: 1000 + 45.35 rounds up to 1046.
    t.toleranceUs = std::llround(std::ceil(t.tickUs + 2e6 / t.rate));
    {
        SCOPED_TRACE("whole decode");
        expectAudioUnderEveryStamp(t, whole, 0, stream.judgement.maxLsb);
    }
    const double seconds = static_cast<double>(t.frames()) / t.rate;
    for (double fraction : kSeekFractions) {
        // Rounded to the milliseconds that decode passes on, so the trace label and the target
        // agree with the seek really asked for.
        const double seekSeconds = std::round(fraction * seconds * 1000) / 1000;
        SCOPED_TRACE("seek to " + std::to_string(seekSeconds) + " s");
        expectTrueStampsAfterSeek(stream, t, dir, seekSeconds);
    }
}

}  // namespace kzhost_test
