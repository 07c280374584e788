// What kzdecode makes of what the decoder made of a track: a track that
// holds audio but yields none, or only the silence a decoder substitutes for
// a stream it refuses, fails with a line in the user's terms; so does a
// stream the decoder refuses. A genuinely silent or empty track decodes.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "EndToEnd.h"
#include "KzdecodeFixtures.h"

namespace {

using kzdecode_test::makeWithFfmpeg;
using kzdecode_test::patchedCopy;
using kztest::TempDir;

// Starts with its own separator and has no line end, so a row can put it straight behind the
// description of the refused format and then add the "\n" itself.
const char kAllDecoded[] =
    "; kzdecode decodes WAV PCM 8/16-bit, IMA and MS ADPCM; AAC; WMA 1 and 2; WMA Pro";
// Unlike kAllDecoded this one ends its line, because the AAC rows go on with a second line that
// counts what AACDecoder logged.
const char kAacDecodes[] =
    "; it decodes AAC LC and LTP with SBR and PS, and the other AAC object types through FAAD2, "
    "at 8000 to 96000 Hz\n";

// One run of kzdecode and the whole of what it must answer. The rows are plain data:
// ExitStatusAndMessage turns the names in args into paths before it runs them.
struct VerdictCase {
    // Becomes the last part of the test's name, so it must be unique among the rows and hold only
    // letters, digits and underscores, as gtest demands.
    const char* name;
    // An argument that is exactly "OUT" stands for the output file; a row without one has only its
    // status and stderr checked.
    std::vector<std::string> args;  // the first names an input made below
    // Also decides the output check: with 0 the file must read back as a WAV, with anything else
    // it must not.
    int exitCode;
    // Compared exactly, so a line printed by a decoder library counts as well, and an empty string
    // demands a silent run.
    std::string err;  // all of stderr
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// VerdictCase; without it a failing case would be shown as raw bytes.
void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.name; }

// The limits quoted in the messages follow from the headers. For MsSamplesPerBlockOverTheBlock, a
// mono MS ADPCM block of 1024 bytes has a 7-byte header that carries 2 samples, and the other 1017
// bytes hold 2 samples each: 2 + 2 * 1017 = 2036.
const VerdictCase kCases[] = {
    {"Pcm24Bit",
     {"S24"},
     1,
     "kzdecode: the WAV decoder hands out no samples for 24-bit PCM; it decodes 8- and 16-bit "
     "PCM, IMA ADPCM and Microsoft ADPCM\n"},
    {"Pcm24BitInBand",
     {"S24", "--wavinfo", "inband"},
     1,
     "kzdecode: the WAV decoder hands out no samples for 24-bit PCM; it decodes 8- and 16-bit "
     "PCM, IMA ADPCM and Microsoft ADPCM\n"},
    {"Float",
     {"F32"},
     1,
     std::string("kzdecode: the WAV decoder does not decode IEEE float (format tag 0x0003), "
                 "32-bit, 1 channel, 44100 Hz") +
         kAllDecoded + "\n"},
    {"Mp3InWav",
     {"MP3WAV", "--wavinfo", "inband"},
     1,
     std::string("kzdecode: the WAV decoder does not decode MP3 (format tag 0x0055), 1 channel, "
                 "44100 Hz, 1152-byte blocks") +
         kAllDecoded + "\n"},
    {"ImaBlocksOverTheWorkArea",
     {"IMA8K"},
     1,
     "kzdecode: the WAV decoder refuses IMA ADPCM (format tag 0x0011), 4-bit, 2 channels, 44100 "
     "Hz, 8192-byte blocks: it takes IMA ADPCM blocks of 1 to 2733 bytes in mono and up to 2737 "
     "in stereo\n"},
    {"ImaThreeChannels",
     {"IMA3CH", "--wavinfo", "inband"},
     1,
     "kzdecode: the WAV decoder refuses IMA ADPCM (format tag 0x0011), 4-bit, 3 channels, 44100 "
     "Hz, 1024-byte blocks: it decodes ADPCM of 1 or 2 channels\n"},
    {"MsSamplesPerBlockOverTheBlock",
     {"MSSPB", "--wavinfo", "inband"},
     1,
     "kzdecode: the WAV decoder refuses Microsoft ADPCM (format tag 0x0002), 4-bit, 1 channel, "
     "44100 Hz, 1024-byte blocks of 65535 frames: the header announces 65535 samples "
     "per block, where a block of 1024 bytes holds 2 to 2036\n"},
    {"Channels65535",
     {"CH65535", "--wavinfo", "inband"},
     1,
     "kzdecode: the WAV decoder refuses PCM (format tag 0x0001), 16-bit, 65535 channels, 44100 "
     "Hz: it decodes PCM of at most 256 channels\n"},
    {"Aac7350Hz",
     {"AAC7350"},
     1,
     std::string("kzdecode: the AAC decoder produced no audio from AAC LC (object type 2), 7350 "
                 "Hz, channel configuration 1") +
         kAacDecodes + "AACDecoder logged 8 lines; -v shows them\n"},
    {"AacObjectType0",
     {"OT0", "--aac-config", "raw"},
     1,
     std::string("kzdecode: the AAC decoder produced no audio from AAC (object type 0), 44100 "
                 "Hz, channel configuration 2") +
         kAacDecodes + "AACDecoder logged 3 lines; -v shows them\n"},
    {"AacMain71IsSilenceOnly",
     {"MAIN71", "-o", "OUT"},
     1,
     "kzdecode: the AAC decoder substitutes silence for every frame of AAC Main (object type 1), "
     "44100 Hz, channel configuration 7 (8 channels): its FAAD2 path announces 7 channels and "
     "decodes at most 6\n"},
    {"WmaBlockAlign1024",
     {"WMA1024", "-o", "OUT"},
     1,
     "kzdecode: the WMA decoder produced no audio from WMA 2 (format tag 0x0161), 16-bit, 2 "
     "channels, 44100 Hz, 1024-byte blocks; it decodes WMA 1 and 2 in 1 or 2 channels of 16 "
     "bits, up to 48000 Hz\n"},
    {"WmaAt96000Hz",
     {"WMA96K"},
     1,
     // The first line is the WMA layer's own, on standard error as on a device.
     "** Cannot initialize the WMA decoder.\n"
     "kzdecode: the WMA decoder does not decode WMA 2 (format tag 0x0161), 16-bit, 2 channels, "
     "96000 Hz, 743-byte blocks; it decodes WMA 1 and 2 in 1 or 2 channels of 16 bits, up to "
     "48000 Hz\n"},
    // The host cannot time the blocks of this header, and the decoder makes
    // nothing of them: a track of audio all the same.
    {"ImaWithZeroBitsPerSample",
     {"IMA0BIT", "-o", "OUT"},
     1,
     "kzdecode: the WAV decoder produced no audio from IMA ADPCM (format tag 0x0011), 1 channel, "
     "44100 Hz, 1024-byte blocks; it decodes 8- and 16-bit PCM, IMA ADPCM and Microsoft ADPCM\n"},
    {"DigitalSilenceDecodes", {"SILENT", "-q", "-o", "OUT"}, 0, ""},
    {"EmptyDataChunkDecodes", {"EMPTY", "-q", "-o", "OUT"}, 0, ""},
};

// 1 s of a tone unless a recipe says otherwise.
const std::vector<std::pair<std::string, std::vector<std::string>>> kRecipes = {
    {"S24.wav", {"-f", "lavfi", "-i", "sine=d=1", "-c:a", "pcm_s24le"}},
    {"F32.wav", {"-f", "lavfi", "-i", "sine=d=1", "-c:a", "pcm_f32le"}},
    {"MP3WAV.wav", {"-f", "lavfi", "-i", "sine=d=1", "-c:a", "libmp3lame"}},
    {"IMA8K.wav",
     {"-f", "lavfi", "-i", "sine=d=1", "-ac", "2", "-c:a", "adpcm_ima_wav", "-block_size", "8192"}},
    {"PCM16.wav", {"-f", "lavfi", "-i", "sine=d=1", "-ac", "2", "-c:a", "pcm_s16le"}},
    {"IMAMONO.wav", {"-f", "lavfi", "-i", "sine=d=1", "-c:a", "adpcm_ima_wav"}},
    {"IMASTEREO.wav", {"-f", "lavfi", "-i", "sine=d=1", "-ac", "2", "-c:a", "adpcm_ima_wav"}},
    {"MSMONO.wav", {"-f", "lavfi", "-i", "sine=d=1", "-c:a", "adpcm_ms"}},
    {"AAC7350.m4a", {"-f", "lavfi", "-i", "sine=d=1:r=7350", "-c:a", "aac"}},
    {"AAC.m4a", {"-f", "lavfi", "-i", "sine=d=1", "-ac", "2", "-c:a", "aac"}},
    {"MAIN71.m4a",
     {"-f", "lavfi", "-i", "sine=d=1", "-af",
      "pan=7.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0|c6=c0|c7=c0", "-c:a", "aac", "-profile:a",
      "aac_main"}},
    {"WMA.wma", {"-f", "lavfi", "-i", "sine=d=1", "-ac", "2", "-c:a", "wmav2"}},
    {"SILENT.wav", {"-f", "lavfi", "-i", "anullsrc=d=1:r=44100:cl=stereo", "-c:a", "pcm_s16le"}},
};

// A WAV file whose data chunk is empty: a track with no audio at all.
std::string writeEmptyWav(const TempDir& dir) {
    // An array of bytes and not a string literal, so that sizeof gives exactly the 44 bytes to
    // write, with no terminator added.
    const unsigned char bytes[] = {'R', 'I', 'F',  'F',  36,  0,   0,    0,    'W', 'A', 'V',
                                   'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,   1,   0,
                                   2,   0,   0x44, 0xAC, 0,   0,   0x10, 0xB1, 2,   0,   4,
                                   0,   16,  0,    'd',  'a', 't', 'a',  0,    0,   0,   0};
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete before its path is handed out.
    std::ofstream(dir.file("EMPTY.wav"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes), sizeof(bytes));
    return dir.file("EMPTY.wav");
}

// The inputs are made once for all rows and only read by them; each test writes its output to a
// directory of its own, so the rows do not depend on their order.
class KzdecodeVerdict : public testing::TestWithParam<VerdictCase> {
protected:
    // Makes the inputs in two passes, recipes first, because the patches start from files the
    // recipes made. It stops at the first input that cannot be made and leaves the reason in
    // sError, on which every row then fails. Without ffmpeg it makes nothing, and the rows skip
    // themselves.
    static void SetUpTestSuite() {
        if (!kztest::haveTool("ffmpeg")) return;
        sDir = new TempDir;
        for (const auto& recipe : kRecipes) {
            const std::string path = makeWithFfmpeg(*sDir, recipe.first, recipe.second, &sError);
            if (path.empty()) return;
            // The key is the file name up to its dot: "S24.wav" is found as "S24", the name the
            // rows and the patches use.
            sInputs[recipe.first.substr(0, recipe.first.find('.'))] = path;
        }
        sInputs["EMPTY"] = writeEmptyWav(*sDir);
        // Header fields a damaged or hostile file may carry.
        const struct {
            // The key of the patched copy in sInputs, and the stem of its file name.
            const char* name;
            // Must be the key of a recipe: the lookup below uses operator[], which gives an empty
            // path for an unknown name.
            const char* from;
            // Patterns and bytes that contain a zero are built with an explicit length, since a
            // string made from a bare literal would end at the first zero.
            std::string pattern;
            // Counted from the start of the pattern. In a WAV file "fmt " and the chunk size take
            // 8 bytes and the format tag 2, so 10 reaches the channel count, 22 the bits per
            // sample and 26 the samples per ADPCM block.
            size_t offset;
            // Written in place of as many old bytes, in little-endian order for the WAV and WMA
            // fields: 00 04 is 1024, and 00 77 01 00 is 0x17700, or 96000.
            std::string bytes;
        } patches[] = {
            {"CH65535", "PCM16", "fmt ", 10, "\xff\xff"},
            {"IMA0BIT", "IMAMONO", "fmt ", 22, std::string("\x00\x00", 2)},
            {"IMA3CH", "IMASTEREO", "fmt ", 10, std::string("\x03\x00", 2)},
            {"MSSPB", "MSMONO", "fmt ", 26, "\xff\xff"},
            // The DecoderSpecificInfo's first byte: object type 0 in place of 2.
            {"OT0", "AAC", std::string("\x05\x80\x80\x80\x05\x12\x10", 7), 5,
             std::string("\x02", 1)},
            // The WAVEFORMATEX of WMA 2, stereo: its block align.
            {"WMA1024", "WMA", std::string("\x61\x01\x02\x00", 4), 12, std::string("\x00\x04", 2)},
            // Its sample rate: 96000 Hz.
            {"WMA96K", "WMA", std::string("\x61\x01\x02\x00", 4), 4,
             std::string("\x00\x77\x01\x00", 4)},
        };
        for (const auto& patch : patches) {
            // Each copy is called .bin whatever container it holds, so the name tells kzdecode
            // nothing about the format.
            const std::string path =
                patchedCopy(*sDir, std::string(patch.name) + ".bin", sInputs[patch.from],
                            patch.pattern, patch.offset, patch.bytes, &sError);
            if (path.empty()) return;
            sInputs[patch.name] = path;
        }
    }

    // Also runs when the set-up returned early; sDir may then still be null, which delete accepts.
    static void TearDownTestSuite() {
        delete sDir;
        sDir = nullptr;
        sInputs.clear();
    }

    static TempDir* sDir;
    // Has to stay empty for the rows to run; it is shared, so one input that fails to build fails
    // them all and not just its own row.
    static std::string sError;
    static std::map<std::string, std::string> sInputs;
};

TempDir* KzdecodeVerdict::sDir = nullptr;
std::string KzdecodeVerdict::sError;
std::map<std::string, std::string> KzdecodeVerdict::sInputs;

// Runs one row: puts real paths in place of the names, then compares the exit status, stderr and,
// if the row asked for one, the output file.
TEST_P(KzdecodeVerdict, ExitStatusAndMessage) {
    KZ_SKIP_WITHOUT_TOOL("ffmpeg");
    // Has to come before the lookup in sInputs: after a failed set-up the map is incomplete, and
    // at() would throw instead of showing the reason.
    ASSERT_EQ(sError, "");
    TempDir dir;
    const std::string output = dir.file("out.wav");
    std::vector<std::string> args = GetParam().args;
    args[0] = sInputs.at(args[0]);
    for (std::string& arg : args) {
        if (arg == "OUT") arg = output;
    }
    const kztest::CommandResult run = kztest::runKzdecode(args);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
    EXPECT_EQ(run.err, GetParam().err);
    // Searches for the path and not for "OUT", which the loop above has already replaced.
    const bool wantsOutput = std::find(args.begin(), args.end(), output) != args.end();
    if (!wantsOutput) return;
    // A failure before any audio writes no file; a decode writes a valid one.
    kztest::WavData wav;
    std::string error;
    // The equality works both ways: a refused stream that still leaves a readable WAV behind fails
    // here, just as a successful decode without one does.
    EXPECT_EQ(kztest::readWav16(output, &wav, &error), GetParam().exitCode == 0) << error;
}

INSTANTIATE_TEST_SUITE_P(Kzdecode, KzdecodeVerdict, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<VerdictCase>& info) {
                             // gtest would otherwise number the rows; this way a failure or a
                             // filter shows the row's name.
                             return std::string(info.param.name);
                         });

// Kept apart from the table because its input is patched from a corpus file, not made with ffmpeg,
// and because the refusal names a library that kzdecode has to be run with.
TEST(KzdecodeVerdictWmaPro, AStreamAbove48000HzIsRefusedBeforeItStarts) {
    KZ_SKIP_WITHOUT_CORPUS("wma-pro");
    TempDir dir;
    std::string error;
    // The corpus stream with its WAVEFORMATEX's rate raised to 96000 Hz.
    const std::string input = patchedCopy(
        dir, "p96.wma", kztest::corpusPath("wma-pro/silence-2.wma"),
        std::string("\x62\x01\x02\x00", 4), 4, std::string("\x00\x77\x01\x00", 4), &error);
    ASSERT_FALSE(input.empty()) << error;
    // With -q the refusal must still appear: the option may quiet the progress, not the error.
    const kztest::CommandResult run = kzdecode_test::runKzdecodeWithLibraries({input, "-q"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              "kzdecode: the WMAPRO decoder does not decode WMA Pro (format tag 0x0162), 24-bit, 2 "
              "channels, 96000 Hz, 8917-byte blocks; it decodes WMA Pro up to 48000 Hz, through "
              "libkzwmapro.so\n");
}

}  // namespace
