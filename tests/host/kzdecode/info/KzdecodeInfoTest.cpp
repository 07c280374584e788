// kzdecode --info: what each input holds and what decides its decoding,
// as text and as JSON, without decoding.

#include <gtest/gtest.h>

#include <fstream>

#include "EndToEnd.h"
#include "HostFixtures.h"
#include "KzdecodeFixtures.h"
#include "MadeFiles.h"

namespace {

using kztest::CommandResult;

// Inputs of every codec family, made once. "PCM" is one second of 44100 Hz
// stereo PCM; "TWO" an MP4 of an MP3 then an AAC stream.
class KzdecodeInfo : public kzdecode_test::MadeFilesSuite<KzdecodeInfo> {
public:
    // The WAV comes first because each later file is encoded from it. All steps share files.error,
    // and a path is stored under its key whatever the outcome, so a key being present does not
    // show that its file was made.
    static void makeFiles(kzdecode_test::MadeFiles& files) {
        std::string& e = files.error;
        const std::string wav =
            kzhost_test::makeWav(files.dir, {"in", 44100, 2, 44100, "pcm_s16le"}, &e);
        files.paths["PCM"] = wav;
        // The WAV is put in front as ffmpeg's input 0, so args holds what follows it: output
        // options, or a further input, which is then number 1.
        auto make = [&](const char* key, const char* name, std::vector<std::string> args) {
            args.insert(args.begin(), {"-i", wav});
            files.paths[key] = kzdecode_test::makeWithFfmpeg(files.dir, name, args, &e);
        };
        // The block size fixes the Samples/block the text and JSON tests expect. Each of the 2
        // channels spends 4 bytes of the block on a header that holds one sample, and the rest is
        // 4-bit samples: (1024 - 8) * 2 / 2 + 1 = 1017.
        make("IMA", "ima.wav", {"-c:a", "adpcm_ima_wav", "-block_size", "1024"});
        // Here each channel's header takes 7 bytes and holds two samples: (512 - 14) * 2 / 2 + 2 =
        // 500 samples per block.
        make("MS", "ms.wav", {"-c:a", "adpcm_ms", "-block_size", "512"});
        make("FLOAT", "float.wav", {"-c:a", "pcm_f32le"});
        make("M4A", "lc.m4a", {"-c:a", "aac", "-b:a", "128k"});
        // 22050 Hz lies under the 24000 Hz limit at which SBR is assumed for an AAC LC core, so
        // this file draws the "implicit" line and the doubled rate of 44100 Hz.
        make("LOWRATE", "low.m4a", {"-ar", "22050", "-ac", "1", "-c:a", "aac"});
        make("MONO", "mono.m4a", {"-ac", "1", "-c:a", "aac"});
        make("LC51", "lc51.m4a", {"-ac", "6", "-c:a", "aac"});
        make("MAIN71", "main71.m4a", {"-ac", "8", "-c:a", "aac", "-profile:a", "aac_main"});
        make("IMAMONO", "imamono.wav", {"-ac", "1", "-c:a", "adpcm_ima_wav"});
        make("ADTS", "lc.aac", {"-c:a", "aac", "-f", "adts"});
        make("WMA1", "v1.wma", {"-c:a", "wmav1", "-b:a", "64k"});
        make("WMA2", "v2.wma", {"-c:a", "wmav2", "-b:a", "128k"});
        // Mapping input 1 before input 0 makes the mono 48000 Hz sine stream 0, as MP3, and the
        // WAV stream 1, as AAC. The stream kzdecode can take is therefore not the first, which
        // shows whether it chooses by codec or by position.
        make("TWO", "two.mp4",
             {"-f", "lavfi", "-i", "sine=d=1:r=48000", "-map", "1", "-map", "0", "-c:a:0",
              "libmp3lame", "-c:a:1", "aac"});
    }

protected:
    struct InfoCase {
        std::vector<std::string> args;   // after --info; keys of the files stand for their paths
        // A key stands in braces here, as in "the AAC track of {M4A}", while in args it stands
        // bare.
        std::vector<std::string> lines;  // lines the output holds, whole
    };

    // at() throws for a key that makeFiles did not store, so a mistyped key cannot pass as an
    // empty path.
    static std::string path(const char* key) { return sFiles->paths.at(key); }

    // Runs --info on the case's arguments; each of its lines must be there.
    static void expectInfoLines(const InfoCase& c) {
        std::vector<std::string> args = {"--info"};
        for (const std::string& arg : sFiles->resolve(c.args)) args.push_back(arg);
        const CommandResult run = kztest::runKzdecode(args);
        // A track the decoder refuses still exits 0 with nothing on stderr: under --info the
        // refusal is one of the facts printed, so cases that expect a "Refusal" line pass through
        // here too.
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        // The first argument of a case must be its input file, since args[1] is taken as the path
        // the report opens with.
        EXPECT_EQ(run.out.rfind("File            : " + args[1] + "\n", 0), 0u) << run.out;
        for (const std::string& expected : c.lines) {
            const std::string line = sFiles->resolve(expected);
            // The newlines on both sides make this match whole lines: "Output channels : 2" is not
            // found in "Output channels : 2 (the front centre mixed ...". The order of the lines
            // is not checked, and the report's first line can't match, having no newline before
            // it.
            EXPECT_NE(run.out.find("\n" + line + "\n"), std::string::npos)
                << testing::PrintToString(c.args) << " lacks: " << line << "\n"
                << run.out;
        }
    }
};

TEST_F(KzdecodeInfo, TextShowsWhatDecidesDecoding) {
    // Each case lists only the lines its input is there to show. The block align worked out for
    // WMA2 is 262144000 / 352800, which integer division cuts to 743 bytes.
    const InfoCase cases[] = {
        {{"PCM"},
         {"Container       : wav", "Audio stream 0  : pcm_s16le, 44100 Hz, 2 channels (taken)",
          "Stream taken    : 0", "Sample rate     : 44100 Hz", "Channels        : 2",
          "Duration        : 00:00:01.000 (1.000 s)", "Decoder         : WAV",
          "Enabled         : yes (\"media.decoder.cfg\" is unset)",
          "Format tag      : 0x0001 (PCM)", "Bits per sample : 16", "Block align     : 4 bytes"}},
        {{"IMA", "--wavinfo", "inband"},
         {"Format tag      : 0x0011 (IMA ADPCM)", "Bits per sample : 4",
          "Block align     : 1024 bytes", "Samples/block   : 1017"}},
        {{"MS"},
         {"Format tag      : 0x0002 (Microsoft ADPCM)", "Block align     : 512 bytes",
          "Samples/block   : 500"}},
        {{"FLOAT"},
         {"Format tag      : 0x0003 (IEEE float)",
          "Refusal         : the WAV decoder does not decode IEEE float (format tag 0x0003), "
          "32-bit, 2 channels, 44100 Hz; kzdecode decodes WAV PCM 8/16-bit, IMA and MS ADPCM; "
          "AAC; WMA 1 and 2; WMA Pro"}},
        {{"M4A"},
         {"Decoder         : AAC", "Configuration   : esds", "Object type     : 2 (AAC LC)",
          "SBR             : none", "PS              : none", "Channel config  : 2",
          "Config rate     : 44100 Hz"}},
        // An empty value reads as an unset one: every name is enabled.
        {{"PCM", "--prop", "media.decoder.cfg="},
         {"Enabled         : yes (\"media.decoder.cfg\" is unset)"}},
        {{"M4A", "--aac-config", "raw", "--prop", "media.decoder.cfg=WAV"},
         {"Configuration   : raw", "Enabled         : no (\"media.decoder.cfg\" is \"WAV\")"}},
        {{"M4A", "--decoder", "wav"},
         {"Enabled         : no: the plugin's decoder table has no wav"}},
        {{"M4A", "--decoder", "WAV"},
         {"Refusal         : the WAV decoder cannot take the AAC track of {M4A}: it decodes 8- "
          "and 16-bit PCM, IMA ADPCM and Microsoft ADPCM; the AAC decoder takes this track"}},
        {{"LOWRATE"},
         {"Sample rate     : 22050 Hz", "Channels        : 1",
          "SBR             : implicit: assumed for an AAC LC core of 24000 Hz or less"}},
        {{"ADTS"},
         {"Container       : aac", "Configuration   : esds", "Object type     : 2 (AAC LC)"}},
        {{"WMA1"},
         {"Decoder         : WMA", "WMA version     : 1", "Bit rate        : 64000 bit/s"}},
        {{"WMA2"},
         {"WMA version     : 2", "Bit rate        : 128000 bit/s",
          // The encoder's block is one 2048-sample frame at the bit rate.
          "Block align     : " + std::to_string(128000 * 2048 / (8 * 44100)) + " bytes"}},
        {{"TWO"},
         {"Container       : mov,mp4,m4a,3gp,3g2,mj2",
          "Audio stream 0  : mp3, 48000 Hz, 1 channel (not decoded)",
          "Audio stream 1  : aac, 44100 Hz, 2 channels (taken)", "Stream taken    : 1",
          "Sample rate     : 44100 Hz"}},
    };
    for (const InfoCase& c : cases) expectInfoLines(c);
}

// What comes out is the decoder's, beside what the host announces: the
// engine's stereo for mono and 5.1 AAC LC, IMA ADPCM's stereo, SBR's rate
// marked as the first frame's to tell, and the 7 channels FAAD2 announces
// for 7.1 AAC Main, which decoding refuses.
TEST_F(KzdecodeInfo, OutputIsWhatTheDecoderHandsOut) {
    // A vector, not an array as in the test above, because a corpus case may be added below.
    std::vector<InfoCase> cases = {
        {{"MONO"}, {"Channels        : 1", "Output rate     : 44100 Hz", "Output channels : 2"}},
        // The output says what becomes of the channels it does not keep.
        {{"LC51"},
         {"Channels        : 6", "Output rate     : 44100 Hz",
          "Output channels : 2 (the front centre mixed into the front pair; the surround and "
          "LFE channels are not in the output)"}},
        {{"IMAMONO"}, {"Channels        : 1", "Output channels : 2"}},
        {{"IMAMONO", "--wavinfo", "inband"}, {"Channels        : 1", "Output channels : 2"}},
        {{"LOWRATE"},
         {"Sample rate     : 22050 Hz",
          "Output rate     : 22050 Hz, or 44100 Hz if the first frame carries SBR (known only "
          "after it)",
          "Output channels : 2"}},
        {{"MAIN71"},
         {"Channels        : 8", "Enabled         : yes (\"media.decoder.cfg\" is unset)",
          "Output channels : 7",
          "Refusal         : the AAC decoder substitutes silence for every frame of AAC Main "
          "(object type 1), 44100 Hz, channel configuration 7 (8 channels): its FAAD2 path "
          "announces 7 channels and decodes at most 6"}},
        {{"PCM"}, {"Output rate     : 44100 Hz", "Output channels : 2"}},
        {{"WMA1"}, {"Output rate     : 44100 Hz", "Output channels : 2"}},
        // No decoder to ask: the reason instead of a guess.
        {{"MONO", "--prop", "media.decoder.cfg=WAV"},
         {"Output          : unknown: the plugin returned no decoder for \"AAC\""}},
        {{"MONO", "--decoder", "WAV"},
         {"Output          : unknown: the decoder cannot take the track"}},
    };
    const std::string heAacV2 = "he-aac-v2/ct_decodercheck/sbr_i-ps_i.aac";
    // Without the corpus only this one case is left out; a skip here would lose the made files'
    // cases as well.
    if (kztest::haveCorpus("he-aac-v2")) {
        cases.push_back({{kztest::corpusPath(heAacV2)},
                         {"Sample rate     : 22050 Hz", "Channels        : 1",
                          "Output rate     : 22050 Hz, or 44100 Hz if the first frame carries "
                          "SBR (known only after it)",
                          "Output channels : 2"}});
    }
    for (const InfoCase& c : cases) expectInfoLines(c);
}

TEST_F(KzdecodeInfo, JsonGivesTheOutput) {
    KZ_SKIP_WITHOUT_TOOL("python3");
    // MAIN71 is refused by the decoder, yet the run must exit 0 and give its output like the other
    // two.
    const CommandResult run =
        kztest::runKzdecode({"--info", "--json", path("LC51"), path("LOWRATE"), path("MAIN71")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string document = sFiles->dir.file("output.json");
    // The temporary stream is closed at the end of this statement, so the document is complete on
    // disk before Python opens it.
    std::ofstream(document) << run.out;
    // Printing the output object as a Python dict keeps the document's key order, so the expected
    // text below fixes the order of those keys as well as their values. A JSON null prints as
    // None.
    const char* script =
        "import json, sys\n"
        "for f in json.load(open(sys.argv[1]))['files']:\n"
        "    print(f['channels'], f['output'], f['output_unknown'])\n";
    const CommandResult parsed = kztest::runCommand({"python3", "-c", script, document});
    // Python exits with an error when the document does not parse or lacks a key; its traceback
    // and the document are then shown.
    ASSERT_EQ(parsed.exitCode, 0) << parsed.err << run.out;
    EXPECT_EQ(parsed.out,
              "6 {'sample_rate': 44100, 'channels': 2, 'first_frame_sample_rate': None, "
              "'channels_note': 'the front centre mixed into the front pair; the surround and "
              "LFE channels are not in the output'}"
              " None\n"
              "1 {'sample_rate': 22050, 'channels': 2, 'first_frame_sample_rate': 44100, "
              "'channels_note': None}"
              " None\n"
              "8 {'sample_rate': 44100, 'channels': 7, 'first_frame_sample_rate': None, "
              "'channels_note': None}"
              " None\n");
}

TEST_F(KzdecodeInfo, PropertiesFromTheEnvironmentCount) {
    // env sets the variable for the child process alone, so the other tests in this process do not
    // see it.
    std::vector<std::string> argv = {"env", "KZ_PROPERTIES=media.decoder.cfg=AAC"};
    // The command that starts kzdecode comes as a list of words, so it is appended word by word
    // after env's own arguments.
    for (const std::string& arg : kztest::targetCommand(kztest::buildDir() + "/kzdecode")) {
        argv.push_back(arg);
    }
    argv.insert(argv.end(), {"--info", path("M4A"), path("PCM")});
    const CommandResult run = kztest::runCommand(argv);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // A blank line parts the two reports. The output is cut there so that the "yes" is looked for
    // only in the M4A's report and the "no" only in the PCM's.
    const size_t second = run.out.find("\n\nFile            : " + path("PCM") + "\n");
    // This must stop the test: substr() throws when it is given npos as its start.
    ASSERT_NE(second, std::string::npos) << run.out;
    EXPECT_NE(
        run.out.substr(0, second).find("Enabled         : yes (\"media.decoder.cfg\" is \"AAC\")"),
        std::string::npos)
        << run.out;
    EXPECT_NE(
        run.out.substr(second).find("Enabled         : no (\"media.decoder.cfg\" is \"AAC\")"),
        std::string::npos)
        << run.out;
}

// An input that cannot be read, or holds no track kzdecode takes, has its
// line on stderr; the others are all printed, and the run fails.
TEST_F(KzdecodeInfo, InputsThatFailAreReportedAndTheOthersStillPrinted) {
    // --track 0 holds for all the inputs: stream 0 of PCM can be decoded, while stream 0 of TWO is
    // the MP3. One run thus has an input that succeeds, one that can't be opened and one that is
    // readable but refused.
    const CommandResult run = kztest::runKzdecode(
        {"--info", path("PCM"), "/nonexistent/x.wav", path("TWO"), "--track", "0"});
    EXPECT_EQ(run.exitCode, 1);
    // stderr is compared whole, so the two lines must come in the order of the inputs and with
    // nothing beside them.
    EXPECT_EQ(run.err,
              "kzdecode: cannot open /nonexistent/x.wav: No such file or directory\n"
              "kzdecode: stream 0 of " +
                  path("TWO") +
                  " holds mp3 audio at 48000 Hz, 1 channel (mov,mp4,m4a,3gp,3g2,mj2 container), "
                  "which kzdecode does not decode; its audio streams: 0 (mp3, 48000 Hz, 1 "
                  "channel), 1 (aac, 44100 Hz, 2 channels; decoded); kzdecode decodes WAV (PCM "
                  "8/16-bit, IMA and MS ADPCM), AAC, WMA 1 and 2, and WMA Pro\n");
    const size_t second = run.out.find("\n\nFile            : " + path("TWO") + "\n");
    ASSERT_NE(second, std::string::npos) << run.out;
    EXPECT_NE(run.out.substr(0, second).find("\nFormat tag      : 0x0001 (PCM)\n"),
              std::string::npos);
    // Stream 1 is marked "(decodable)" here, not "(taken)" as when no track is named: the refused
    // choice of stream 0 does not fall back to it.
    EXPECT_NE(run.out.substr(second).find("\nAudio stream 1  : aac, 44100 Hz, 2 channels "
                                          "(decodable)\nStream taken    : none\n"),
              std::string::npos)
        << run.out;
}

// The JSON document parses, and holds the same facts: read back by
// Python's json module, also for a file name of quotes, backslashes,
// control characters and a byte that is not UTF-8.
TEST_F(KzdecodeInfo, JsonParsesAndHoldsTheSameFacts) {
    KZ_SKIP_WITHOUT_TOOL("python3");
    // The bytes \xc3\xa9 are valid UTF-8 for U+00E9 and must survive, while the lone \xff is not
    // UTF-8 and is expected back as the replacement character U+FFFD.
    const std::string odd = sFiles->dir.file("a\"b\\c\td\x01\xc3\xa9\xff.wav");
    // The odd file is a copy of IMA, which is why the facts expected of it are those of IMA ADPCM
    // in blocks of 1024 bytes.
    ASSERT_TRUE(kztest::makeFixture({"cp", path("IMA"), odd}, &sFiles->error)) << sFiles->error;
    const CommandResult run = kztest::runKzdecode(
        {"--info", "--json", odd, "/nonexistent/x.wav", path("TWO"), path("M4A")});
    // Only the missing file fails this run. With no --track given, TWO yields its AAC stream and
    // puts nothing on stderr.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "kzdecode: cannot open /nonexistent/x.wav: No such file or directory\n");
    const std::string document = sFiles->dir.file("info.json");
    std::ofstream(document) << run.out;
    // json.dumps escapes what is not ASCII, so the odd name can be compared as plain text. The
    // files are read by index, so the document must keep the order of the arguments and hold an
    // entry for the missing file too. The duration is only compared with 0.9, leaving room for a
    // length that is not exactly one second.
    const char* script =
        "import json, sys\n"
        "files = json.load(open(sys.argv[1]))['files']\n"
        "odd = files[0]\n"
        "print(json.dumps(odd['file'].rsplit('/', 1)[1]), odd['container'], odd['taken_stream'],\n"
        "      odd['sample_rate'], odd['decoder'], odd['enabled'], odd['decides'])\n"
        "print(files[1]['container'], files[1]['taken_stream'], files[1]['error'])\n"
        "print([(s['index'], s['codec'], s['decodable']) for s in files[2]['audio_streams']],\n"
        "      files[2]['taken_stream'], files[2]['duration_seconds'] > 0.9)\n"
        "print(files[3]['decides'], files[3]['refusal'], files[3]['decoder_cfg'])\n";
    const CommandResult parsed = kztest::runCommand({"python3", "-c", script, document});
    ASSERT_EQ(parsed.exitCode, 0) << parsed.err << run.out;
    // Numbers are plain in JSON: format tag 17 is the 0x0011 of the text report. The missing
    // file's error is its stderr line without the "kzdecode: " in front, and its other printed
    // fields are null.
    EXPECT_EQ(parsed.out,
              "\"a\\\"b\\\\c\\td\\u0001\\u00e9\\ufffd.wav\" wav 0 44100 WAV True "
              "{'format_tag': 17, 'bits_per_sample': 4, 'block_align': 1024, "
              "'samples_per_block': 1017}\n"
              "None None cannot open /nonexistent/x.wav: No such file or directory\n"
              "[(0, 'mp3', False), (1, 'aac', True)] 1 True\n"
              "{'configuration': 'esds', 'object_type': 2, 'sbr_signalling': 'none', "
              "'ps_signalling': 'none', 'channel_configuration': 2, 'config_sample_rate': "
              "44100} None None\n");
}

}  // namespace
