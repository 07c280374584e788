#pragma once

// Whether the time stamps of kzdecode's output tell the truth: in a whole
// decode and after a seek, the audio under a buffer stamped t must be the
// audio at t in an independent decode placed on the container's timeline,
// within the container's time precision plus two frames.
//
//   expectTrueStamps({path, Reference::kSox, {}, kBlocksStandAlone}, dir);

#include <string>
#include <vector>

#include "EndToEnd.h"

namespace kzhost_test {

// Which decoder makes the reference, and where its samples lie on the
// container's timeline.
enum class Reference {
    // WAV, by sox: frame n at n / rate, the data chunk's first frame at 0.
    kSox,
    // AAC in ADTS and WMA, by ffmpeg: each decoded frame at its own time, so
    // a frame that decodes to nothing in both leaves no trace. ffmpeg's WMA
    // decoder drops two frames of start-up, so its first frame sits two
    // frames after the first packet: there its audio lies on the container's
    // timeline, as a video track muxed beside it shows.
    kFfmpegFrames,
    // AAC in MP4, by ffmpeg with the edit list ignored, so that the encoder's
    // priming unit is decoded too; each frame at its own time, moved onto
    // the edit list's timeline on which the host serves the track. The
    // priming unit's time is then negative (-21333 us at 48000 Hz) and the
    // first frame after it sits at 0: while the frames run on without gaps,
    // reference frame n lies at -21333 us + n / 48000 s.
    kFfmpegFramesUntrimmed,
    // WMA Pro, by ffmpeg, whose decoder gives its frames no time: they run on
    // without gaps from the first packet's time. There the audio lies on the
    // container's timeline, as the packets a seek lands on show: each one's
    // time is, within the container's precision, where that run puts the
    // audio decoded from it.
    kFfmpegUntimedFrames,
};

// How a format's output is held against its reference.
struct Judgement {
    int maxLsb;               // largest difference of a matching sample
    int maxLsbAfterSeek;      // the same once a seek has restarted the codec
    int warmUpBuffers;        // buffers after a seek in which the codec's history restarts
    bool timesOnlyAfterSeek;  // after a seek the audio differs for long: check the times alone
    // How much later than the landing packet the first audio after a seek
    // may lie: a decoder that drops its start-up samples begins there.
    long long startUpUs;
};

// Every WAV block stands alone, so the output is the reference's from the
// first buffer after a seek.
constexpr Judgement kBlocksStandAlone = {0, 0, 0, false, 0};
// Lossy decoders overlap each frame with the one before; after a seek the
// first frame lacks that history. The WMA core drops two frames of start-up
// after a reset (at most 2 x 2048 samples at 32000 Hz, or 2 x 512 at 8000).
constexpr Judgement kWma = {1, 1, 1, false, 128000};
// The WMA Pro library is not told of a seek: the codec finds the landing
// packet out of sequence and begins afresh at the first frame that starts in
// it, as the same codec does in the reference at that packet. Within 1 LSB:
// built for another architecture, the platform's libraries may round the
// codec's float output otherwise than the reference tools.
constexpr Judgement kWmaPro = {1, 1, 0, false, 0};
constexpr Judgement kAac = {2, 2, 1, false, 0};
// AAC whose encoder substitutes noise for some bands: the decoder draws
// that noise from a running random state, which a seek does not restore, so
// after a seek those frames differ by a few dozen LSB (a misplaced buffer
// of real audio differs by far more).
constexpr Judgement kAacWithNoiseBands = {2, 32, 1, false, 0};
// HE-AAC v2 restarts its SBR and parametric-stereo state after a seek, so
// its audio there differs from a continuous decode for seconds.
constexpr Judgement kParametricStereo = {2, 0, 0, true, 0};

struct StreamUnderTest {
    std::string path;
    Reference reference;
    std::vector<std::string> referenceArgs;  // shape the reference like the decoder's output
    Judgement judgement;
    std::vector<std::string> hostArgs;  // more kzdecode options, e.g. {"--wavinfo", "inband"}
};

// Decodes the stream whole and with seeks to several points of it, and
// fails the current test for every run whose stamps are off, saying by how
// much.
void expectTrueStamps(const StreamUnderTest& stream, const kztest::TempDir& dir);

}  // namespace kzhost_test
