// Time stamps that tell the truth, for every format the plugin decodes:
// the audio under each stamp, in a whole decode and after seeks, is the
// audio an independent decode has at that time on the container's timeline.
// The streams made here are seeded noise, so a misplaced buffer cannot match
// by chance; the corpus adds files from other encoders.

#include <gtest/gtest.h>

#include <cctype>

#include "DecoderHarness.h"
#include "EndToEnd.h"
#include "HostFixtures.h"
#include "TimeStampChecks.h"
#include "WavTestUtil.h"

namespace {

using kzhost_test::Judgement;
using kzhost_test::kAac;
using kzhost_test::kAacWithNoiseBands;
using kzhost_test::kBlocksStandAlone;
using kzhost_test::kParametricStereo;
using kzhost_test::kWma;
using kzhost_test::kWmaPro;
using kzhost_test::Reference;
using kzhost_test::WavRecipe;
using kztest::TempDir;

// Streams made here from seeded noise: the noise as a WAV file in the
// row's codec, then encoded by sox or ffmpeg when the row says so.
enum class Encoder { kNone, kSox, kFfmpeg };

struct MadeStream {
    std::string name;
    int rate;
    int channels;
    int frames;
    const char* codec;  // ffmpeg's, for the noise file
    Encoder encoder;
    std::vector<std::string> encoderArgs;
    const char* extension;
    Reference reference;
    std::vector<std::string> referenceArgs;
    Judgement judgement;
    std::vector<std::string> hostArgs;
};

void PrintTo(const MadeStream& s, std::ostream* os) { *os << s.name; }

// A WAV file that ffmpeg writes in the codec.
MadeStream ffmpegWav(const char* name, int rate, int channels, int frames, const char* codec,
                     std::vector<std::string> referenceArgs = {}) {
    return {name,
            rate,
            channels,
            frames,
            codec,
            Encoder::kNone,
            {},
            "",
            Reference::kSox,
            referenceArgs,
            kBlocksStandAlone,
            {}};
}

// The same stream with its format record as the track's first buffer.
MadeStream inband(MadeStream stream) {
    stream.name += "-inband";
    stream.hostArgs = {"--wavinfo", "inband"};
    return stream;
}

// 16-bit noise that sox encodes ("ima-adpcm", "ms-adpcm").
MadeStream soxWav(const char* name, int rate, int channels, int frames, const char* encoding,
                  std::vector<std::string> referenceArgs = {}) {
    MadeStream stream = ffmpegWav(name, rate, channels, frames, "pcm_s16le", referenceArgs);
    stream.encoder = Encoder::kSox;
    stream.encoderArgs = {"-e", encoding};
    stream.extension = ".wav";
    return stream;
}

// 16-bit noise that ffmpeg encodes into a file of the extension.
MadeStream ffmpegEncoded(const char* name, int rate, int channels, int frames,
                         std::vector<std::string> encoderArgs, const char* extension,
                         Reference reference, Judgement judgement,
                         std::vector<std::string> referenceArgs = {}) {
    return {name,        rate,      channels,  frames,        "pcm_s16le", Encoder::kFfmpeg,
            encoderArgs, extension, reference, referenceArgs, judgement,   {}};
}

std::string make(const TempDir& dir, const MadeStream& stream, std::string* error) {
    const std::string noiseName =
        stream.encoder == Encoder::kNone ? stream.name : stream.name + "-noise";
    const WavRecipe noise = {noiseName.c_str(), stream.rate, stream.channels, stream.frames,
                             stream.codec};
    const std::string noisePath = kzhost_test::makeWav(dir, noise, error);
    if (noisePath.empty() || stream.encoder == Encoder::kNone) return noisePath;
    const std::string path = dir.file(stream.name + stream.extension);
    std::vector<std::string> argv =
        stream.encoder == Encoder::kSox
            ? std::vector<std::string>{"sox", "-D", noisePath}
            : std::vector<std::string>{"ffmpeg", "-nostdin", "-v", "error", "-i", noisePath};
    argv.insert(argv.end(), stream.encoderArgs.begin(), stream.encoderArgs.end());
    argv.push_back(path);
    return kztest::makeFixture(argv, error) ? path : "";
}

// Two seconds or so, never a whole number of blocks or frames.
constexpr int kFrames44k = 2 * 44100 + 333;
constexpr int kFrames22k = 2 * 22050 + 171;
constexpr int kFrames32k = 2 * 32000 + 99;
constexpr int kFrames48k = 2 * 48000 + 77;

const std::vector<std::string> kAsStereo = {"-c", "2"};  // sox: mono IMA comes out as stereo
// The decoder mixes the front centre at half level into the front pair,
// each channel clipped to 16 bits first.
const std::vector<std::string> kFrontMix = {
    "-af", "aformat=sample_fmts=s16,pan=stereo|c0=0.5*c0+0.5*c2|c1=0.5*c1+0.5*c2"};
// ffmpeg's AAC encoder fills noise-like bands with noise of the decoder's
// own; without that a seek cannot change the audio after the first frames.
const std::vector<std::string> kAacLc = {"-c:a", "aac", "-aac_pns", "0", "-b:a", "128k"};
const std::vector<std::string> kAacLcSurround = {
    "-af", "aformat=channel_layouts=5.1", "-c:a", "aac", "-aac_pns", "0", "-b:a", "320k"};
const std::vector<std::string> kWmaVersion1 = {"-c:a", "wmav1", "-b:a", "128k"};
const std::vector<std::string> kWmaVersion2 = {"-c:a", "wmav2", "-b:a", "128k"};

const MadeStream kMadeStreams[] = {
    ffmpegWav("u8-stereo", 22050, 2, kFrames22k, "pcm_u8"),
    ffmpegWav("s16-stereo", 44100, 2, kFrames44k, "pcm_s16le"),
    ffmpegWav("s16-mono-odd-rate", 11111, 1, 2 * 11111 + 45, "pcm_s16le"),
    // ffmpeg's WAV writer stores a byte rate for ADPCM that the blocks do
    // not have; sox stores the blocks' own.
    ffmpegWav("ima-mono-ffmpeg", 22050, 1, kFrames22k, "adpcm_ima_wav", kAsStereo),
    ffmpegWav("ima-stereo-ffmpeg", 44100, 2, kFrames44k, "adpcm_ima_wav"),
    ffmpegWav("ms-mono-ffmpeg", 22050, 1, kFrames22k, "adpcm_ms"),
    ffmpegWav("ms-stereo-ffmpeg", 32000, 2, kFrames32k, "adpcm_ms"),
    soxWav("ima-mono-sox", 22050, 1, kFrames22k, "ima-adpcm", kAsStereo),
    // Mono IMA changes the format on the first read whether its record comes
    // in the track format or as the track's first buffer.
    inband(soxWav("ima-mono-sox", 22050, 1, kFrames22k, "ima-adpcm", kAsStereo)),
    soxWav("ima-stereo-sox", 44100, 2, kFrames44k, "ima-adpcm"),
    soxWav("ms-mono-sox", 22050, 1, kFrames22k, "ms-adpcm"),
    soxWav("ms-stereo-sox", 32000, 2, kFrames32k, "ms-adpcm"),
    ffmpegEncoded("aac-lc-m4a", 44100, 2, kFrames44k, kAacLc, ".m4a",
                  Reference::kFfmpegFramesUntrimmed, kAac),
    ffmpegEncoded("aac-lc-adts", 48000, 2, kFrames48k, kAacLc, ".aac", Reference::kFfmpegFrames,
                  kAac),
    ffmpegEncoded("aac-lc-5.1-m4a", 48000, 6, 2 * 48000 + 77, kAacLcSurround, ".m4a",
                  Reference::kFfmpegFramesUntrimmed, kAac, kFrontMix),
    ffmpegEncoded("wma-v1", 44100, 2, kFrames44k, kWmaVersion1, ".wma", Reference::kFfmpegFrames,
                  kWma),
    ffmpegEncoded("wma-v2", 44100, 2, kFrames44k, kWmaVersion2, ".wma", Reference::kFfmpegFrames,
                  kWma),
};

std::string rowName(std::string name) {
    for (char& c : name) c = isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

class MadeStreams : public testing::TestWithParam<MadeStream> {};

TEST_P(MadeStreams, AudioUnderEachStampIsTheReferenceAudioAtThatTime) {
    const MadeStream& stream = GetParam();
    KZ_SKIP_WITHOUT_TOOL("ffmpeg");
    KZ_SKIP_WITHOUT_TOOL("ffprobe");
    KZ_SKIP_WITHOUT_TOOL("sox");
    TempDir dir;
    std::string error;
    const std::string path = make(dir, stream, &error);
    ASSERT_FALSE(path.empty()) << error;
    kzhost_test::expectTrueStamps(
        {path, stream.reference, stream.referenceArgs, stream.judgement, stream.hostArgs}, dir);
}

INSTANTIATE_TEST_SUITE_P(TimeStampTruth, MadeStreams, testing::ValuesIn(kMadeStreams),
                         [](const testing::TestParamInfo<MadeStream>& info) {
                             return rowName(info.param.name);
                         });

struct CorpusStream {
    const char* file;
    Reference reference;
    std::vector<std::string> referenceArgs;
    Judgement judgement;
};

void PrintTo(const CorpusStream& s, std::ostream* os) { *os << s.file; }

// Mono AAC comes out with both channels equal (ffmpeg's own upmix changes
// the level).
const std::vector<std::string> kMonoAsStereo = {"-af", "pan=stereo|c0=c0|c1=c0"};
// WMA Pro of more channels comes out as libswresample's default stereo mix.
const std::vector<std::string> kTwoChannelMix = {"-ac", "2"};

const CorpusStream kCorpusStreams[] = {
    {"pcm-wav-odd/M1F1-uint8-AFsp.wav", Reference::kSox, {}, kBlocksStandAlone},
    {"adpcm-ima/ima22m.wav", Reference::kSox, kAsStereo, kBlocksStandAlone},
    {"adpcm-ms/Alarm01_adpcm.wav", Reference::kSox, {}, kBlocksStandAlone},
    {"aac-lc/lena.m4a", Reference::kFfmpegFramesUntrimmed, {}, kAacWithNoiseBands},
    {"aac-other/adts-mpeg4.aac", Reference::kFfmpegFrames, kMonoAsStereo, kAac},
    {"he-aac-v2/ct_decodercheck/File2.mp4",
     Reference::kFfmpegFramesUntrimmed,
     {},
     kParametricStereo},
    {"he-aac-v2/ct_decodercheck/sbr_i-ps_i.aac", Reference::kFfmpegFrames, {}, kParametricStereo},
    {"wma-pro/wma92-48k-pro.wma", Reference::kFfmpegUntimedFrames, kTwoChannelMix, kWmaPro},
    {"wma-pro/bbb-wmapro10-44k-5.1-16bit.wma", Reference::kFfmpegUntimedFrames, kTwoChannelMix,
     kWmaPro},
    {"wma-pro/bbb-wmapro10-48k-7.1-16bit.wma", Reference::kFfmpegUntimedFrames, kTwoChannelMix,
     kWmaPro},
};

class CorpusStreams : public testing::TestWithParam<CorpusStream> {};

TEST_P(CorpusStreams, AudioUnderEachStampIsTheReferenceAudioAtThatTime) {
    const std::string relative = GetParam().file;
    KZ_SKIP_WITHOUT_CORPUS(relative.substr(0, relative.find('/')));
    KZ_SKIP_WITHOUT_TOOL("ffmpeg");
    KZ_SKIP_WITHOUT_TOOL("ffprobe");
    KZ_SKIP_WITHOUT_TOOL("sox");
    TempDir dir;
    kzhost_test::expectTrueStamps({kztest::corpusPath(relative),
                                   GetParam().reference,
                                   GetParam().referenceArgs,
                                   GetParam().judgement,
                                   {}},
                                  dir);
}

INSTANTIATE_TEST_SUITE_P(TimeStampTruth, CorpusStreams, testing::ValuesIn(kCorpusStreams),
                         [](const testing::TestParamInfo<CorpusStream>& info) {
                             return rowName(info.param.file);
                         });

// PCM whose format record gives another rate than the track: the host
// announces a WAV file's own rate, so the track is scripted. A seek on the
// very first read reports the format change; the payload the seek landed on
// must then come out next, stamped with its own time.
TEST(TimeStampTruthOfAFormatChange, SeekOnTheFirstReadStampsThePayloadItLandedOn) {
    using namespace android;
    const kztest::Bytes record = kztest::wavInfo(1, 2, 22050, 16);
    kztest::DecoderHarness h("WAV", kztest::trackFormat(2, 44100, &record));
    h.source->add(kztest::Step::timed(kztest::counting(8192), 0));
    const kztest::Bytes landing = kztest::counting(8192, 5);
    h.source->add(kztest::Step::timed(landing, 1500000));
    h.source->onSeek(1500000, 1);
    h.startDecoder();

    MediaSource::ReadOptions seek;
    seek.setSeekTo(1500000);
    ASSERT_EQ(h.read(&seek).status, INFO_FORMAT_CHANGED);
    const kztest::Output out = h.read();
    ASSERT_EQ(out.status, OK);
    EXPECT_EQ(out.timeUs, 1500000);
    EXPECT_EQ(out.bytes, landing);
    h.decoder->stop();
}

}  // namespace
