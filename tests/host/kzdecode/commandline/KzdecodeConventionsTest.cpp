// What kzdecode says, and what it takes, as its users know it from other
// tools: one line on success and nothing more, a warning for a cut-short
// file, times as [[hh:]mm:]ss, getopt's short flags, the output's format
// from its name, messages in the user's terms with names escaped, a lost
// log or plugin a failure, and the input's tags in the WAV file.

#include <gtest/gtest.h>
#include <regex.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "EndToEnd.h"
#include "FileBytes.h"
#include "HostFixtures.h"
#include "KzdecodeFixtures.h"
#include "MadeFiles.h"

namespace {

using kztest::CommandResult;

// One second of stereo noise, a copy cut to half its data, an AAC file
// whose index leads (so that a cut copy still opens) and its cut, a WMA
// file and its cut, a WMA file of a few milliseconds, ADTS, and an AAC file with tags.
class KzdecodeConventions : public kzdecode_test::MadeFilesSuite<KzdecodeConventions> {
public:
    static void makeFiles(kzdecode_test::MadeFiles& files) {
        std::string& e = files.error;
        const kztest::TempDir& dir = files.dir;
        auto& paths = files.paths;
        paths["IN"] = kzhost_test::makeWav(dir, {"in", 44100, 2, 44100, "pcm_s16le"}, &e);
        paths["CUTWAV"] = dir.file("cut.wav");
        // The header announces 1 s; the file holds the first half of it.
        truncatedCopy(paths["IN"], paths["CUTWAV"], 44 + 44100 * 2, &e);
        const std::vector<std::string> tone = {"-f", "lavfi", "-i", "sine=d=4", "-ac", "2"};
        paths["M4A"] = kzdecode_test::makeWithFfmpeg(
            dir, "in.m4a", with(tone, {"-c:a", "aac", "-movflags", "+faststart"}), &e);
        paths["CUTM4A"] = dir.file("cut.m4a");
        truncatedCopy(paths["M4A"], paths["CUTM4A"], 30000, &e);
        // The data size sox writes into a pipe, where it cannot know it.
        paths["UNSTATED"] = kzdecode_test::patchedCopy(dir, "unstated.wav", paths["IN"], "data", 4,
                                                       std::string("\x00\xf0\xff\x7f", 4), &e);
        // Cut inside the first packet: no audio at all is left.
        paths["CUTHEAD"] = dir.file("cut-head.m4a");
        const size_t media = e.empty() ? kzhost_test::fileContent(paths["M4A"]).find("mdat") : 0;
        truncatedCopy(paths["M4A"], paths["CUTHEAD"], media + 60, &e);
        paths["WMA5MS"] = kzdecode_test::makeWithFfmpeg(
            dir, "short.wma", {"-f", "lavfi", "-i", "sine=d=0.005", "-c:a", "wmav2"}, &e);
        paths["WMA"] = kzdecode_test::makeWithFfmpeg(
            dir, "in.wma", with(tone, {"-t", "2.5", "-c:a", "wmav2"}), &e);
        paths["CUTWMA"] = dir.file("cut.wma");
        truncatedCopy(paths["WMA"], paths["CUTWMA"], 20000, &e);
        paths["ADTS"] = kzdecode_test::makeWithFfmpeg(
            dir, "in.aac", with(tone, {"-c:a", "aac", "-f", "adts"}), &e);
        paths["TAGGED"] =
            kzdecode_test::makeWithFfmpeg(dir, "tagged.m4a", {"-f",        "lavfi",
                                                              "-i",        "sine=d=0.2",
                                                              "-c:a",      "aac",
                                                              "-metadata", "title=A Title",
                                                              "-metadata", "artist=An Artist",
                                                              "-metadata", "album=An Album",
                                                              "-metadata", "date=2021",
                                                              "-metadata", "genre=Jazz",
                                                              "-metadata", "track=7",
                                                              "-metadata", "comment=a comment"},
                                          &e);
        // A name that would turn the terminal red.
        paths["ESCNAME"] = dir.file("e\x1b[31mvil.wav");
        if (e.empty()) std::filesystem::copy_file(paths["IN"], paths["ESCNAME"]);
        paths["TEXT"] = dir.file("text.wav");
        std::ofstream(paths["TEXT"]) << std::string(3000, 'x');
        paths["OUT"] = dir.file("out.wav");
        paths["TMPOUT"] = dir.file("out.tmp");
        paths["BATCH"] = dir.file("batch");
        // A dangling link to the output, which does not exist yet.
        paths["LINK"] = dir.file("link.log");
        std::filesystem::create_symlink(paths["OUT"], paths["LINK"]);
    }

protected:
    static std::vector<std::string> with(std::vector<std::string> a,
                                         const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    static void truncatedCopy(const std::string& from, const std::string& to, size_t bytes,
                              std::string* error) {
        if (!error->empty()) return;
        std::error_code code;
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing,
                                   code);
        if (code || truncate(to.c_str(), static_cast<off_t>(bytes)) != 0) {
            *error = "cannot make " + to;
        }
    }
};

// Whether all of `text` matches the POSIX extended `pattern`.
bool matchesWhole(const std::string& text, const std::string& pattern) {
    if (pattern.empty()) return text.empty();
    regex_t compiled;
    if (regcomp(&compiled, ("^(" + pattern + ")$").c_str(), REG_EXTENDED | REG_NOSUB) != 0) {
        ADD_FAILURE() << "bad pattern " << pattern;
        return false;
    }
    const bool matched = regexec(&compiled, text.c_str(), 0, nullptr, 0) == 0;
    regfree(&compiled);
    return matched;
}

struct LineCase {
    std::vector<std::string> args;  // keys of the made files stand for their paths
    int exitCode;
    const char* err;  // a pattern all of stderr matches; {KEY} is a file's path
    const char* out;  // a pattern all of stdout matches
};

#define SUMMARY_1S \
    "WAV \\(WAVDecoder\\): 44100 Hz, 2 ch, 44100 frames, 1\\.000 s, [0-9.]+x real time\n"

const LineCase kLineCases[] = {
    // A good decode prints its summary, nothing else; -q not even that.
    {{"IN"}, 0, SUMMARY_1S, ""},
    {{"IN", "-q"}, 0, "", ""},
    {{"M4A"}, 0, "AAC \\(AACDecoder\\): [^\n]*\n", ""},
    // A cut file decodes to where its data ends, with a warning.
    {{"CUTWAV", "-o", "OUT"},
     0,
     "kzdecode: the audio ends at 0\\.500 s of the 1\\.000 s the container announces: the file "
     "is cut short\nWAV \\(WAVDecoder\\): [^\n]*\n",
     ""},
    {{"CUTWAV", "-q"}, 0, "", ""},
    {{"UNSTATED"}, 0, SUMMARY_1S, ""},
    {{"CUTM4A"},
     0,
     "kzdecode: the audio ends at [0-9.]+ s of the 4\\.0[0-9]* s the container announces: the file "
     "is cut short\nAAC \\(AACDecoder\\): [^\n]*\n",
     ""},
    // A cut ASF file is timed by the whole file's length its header states,
    // not by libavformat's estimate from what is left.
    {{"CUTWMA"},
     0,
     "kzdecode: the audio ends at [0-9.]+ s of the 2\\.5[0-9]* s the container announces: the "
     "file is cut short\nWMA \\(WMADecoder\\): [^\n]*\n",
     ""},
    {{"WMA"}, 0, "WMA \\(WMADecoder\\): [^\n]*\n", ""},
    // A file cut before any audio is said to be, not the decoder blamed.
    {{"CUTHEAD"},
     1,
     "kzdecode: the AAC decoder produced no audio from AAC LC [^\n]*: the file is cut short: it "
     "holds [0-9]+ bytes of the [0-9]+ its index describes\n",
     ""},
    // In a batch the file's line and the table say it, the run still exits 0.
    {{"IN", "CUTWAV", "--out-dir", "BATCH", "--jobs", "1"},
     0,
     "{IN} -> {BATCH}/in\\.wav: WAV [^\n]*\n{CUTWAV} -> {BATCH}/cut\\.wav: WAV [^\n]*; the "
     "audio ends at 0\\.500 s of the 1\\.000 s the container announces: the file is cut "
     "short\nfile +result\n{IN} +ok\n{CUTWAV} +ok, but the audio ends at 0\\.500 s [^\n]*\n2 "
     "files: 2 ok \\(1 cut short\\), 0 failed\n",
     ""},
    // A failure whose hidden lines are the decoder's routine set-up says
    // nothing of them.
    {{"M4A", "--seek", "4.5"},
     1,
     "kzdecode: the seek to 4\\.5 s is past the end of the track[^\n]*\n",
     ""},
    // Times as ffmpeg and sox take them.
    {{"IN", "--seek", "1:00:00"},
     1,
     "kzdecode: the seek to 3600 s is past the end of the track[^\n]*\n",
     ""},
    {{"IN", "--seek", "0:0.5", "-t", "00:00:00.25", "-o", "OUT"},
     0,
     "WAV \\(WAVDecoder\\): 44100 Hz, 2 ch, 11025 frames, 0\\.250 s, [^\n]*\n",
     ""},
    {{"IN", "--seek", "1:60"},
     2,
     "kzdecode: --seek wants a time as \\[\\[hh:\\]mm:\\]ss\\[\\.frac\\] from 0 to 1000000000 s, "
     "not '1:60'\n",
     ""},
    {{"IN", "-t", "1:2:3:4"},
     2,
     "kzdecode: -t wants a time as \\[\\[hh:\\]mm:\\]ss\\[\\.frac\\] above 0, up to 1000000000 "
     "s, not '1:2:3:4'\n",
     ""},
    // Short flags combine; an unknown one is named within its argument.
    {{"IN", "-qv"}, 0, "(I/[^\n]*\n)+", ""},
    {{"IN", "-qx"}, 2, "kzdecode: unknown option '-x' in '-qx' \\(see --help\\)\n", ""},
    {{"IN", "-qo", "OUT"}, 0, "", ""},
    // The output's name picks its format unless -f does.
    {{"IN", "-o", "x.mp3"},
     2,
     "kzdecode: -o x\\.mp3: kzdecode writes WAV or raw PCM only; name a \\.wav, \\.raw or \\.pcm "
     "file, or choose the format with -f wav or -f raw\n",
     ""},
    // Another audio format's extension is refused; a name of no audio format
    // is written as WAV.
    {{"IN", "-o", "x.m4a"},
     2,
     "kzdecode: -o x\\.m4a: kzdecode writes WAV or raw PCM only[^\n]*\n",
     ""},
    {{"IN", "-q", "-o", "TMPOUT"}, 0, "", ""},
    {{"IN", "-o", "x.flac", "--out-dir", "d"},
     2,
     "kzdecode: -o names one output; --out-dir names each file's output itself\n",
     ""},
    // A name the plugin lacks lists the ones it has.
    {{"IN", "--decoder", "aac"},
     1,
     "kzdecode: the plugin returned no decoder for \"aac\": the name is not in the decoder "
     "table, whose names are WAV, AAC, WMA, WMAPRO \\(\"media.decoder.cfg\" is unset\\)\n",
     ""},
    {{"--version", "--plugin", "/nonexistent/libkz_audio.so"},
     1,
     "kzdecode: cannot load the plugin: /nonexistent/libkz_audio.so: [^\n]*\n",
     "kzdecode [0-9.]+, plugin /nonexistent/libkz_audio.so\n"},
    // A log that cannot be written, or that is the output through a link to
    // a file yet to be made.
    {{"IN", "-q", "--log", "/dev/full"},
     1,
     "kzdecode: cannot write the log /dev/full: No space left on device\n",
     ""},
    {{"IN", "-o", "OUT", "--log", "LINK"},
     1,
     "kzdecode: the log {LINK} is also the output; name another log\n",
     ""},
    // A file that exists, in a folder that takes no new file: the reason is
    // the folder's (or, for a user other than root, the file's).
    {{"IN", "-q", "-o", "/proc/version"},
     1,
     "kzdecode: cannot write /proc/version: (a new file cannot be made in /proc to replace it "
     "with: No such file or directory|Permission denied)\n",
     ""},
    // Control characters in a name are printed escaped.
    {{"/nonexistent/a\x1b[2Jb\nc.wav"},
     1,
     "kzdecode: cannot open /nonexistent/a\\\\x1b\\[2Jb\\\\x0ac\\.wav: No such file or "
     "directory\n",
     ""},
    {{"ESCNAME", "-v"},
     0,
     "(.*\n)*I/TrackExtractor: [^\n]*/e\\\\x1b\\[31mvil\\.wav: track 0 [^\n]*\n(.*\n)*",
     ""},
    {{"--info", "ESCNAME"}, 0, "", "File            : [^\n]*/e\\\\x1b\\[31mvil\\.wav\n(.*\n)*"},
    // libavformat's error, in the file's terms.
    {{"TEXT"},
     1,
     "kzdecode: cannot read {TEXT}: the file is damaged, or not in a format kzdecode reads\n",
     ""},
    // A track too short for the decoder to hand out audio says so.
    {{"WMA5MS"},
     1,
     "kzdecode: the WMA decoder produced no audio from WMA 2 [^\n]*: the track holds only [12] "
     "packets? \\([0-9.]+ s\\), too little for the decoder to hand out its first audio\n",
     ""},
    // --info says a cut file is cut, by its header or by its index.
    {{"--info", "CUTWAV"},
     0,
     "",
     "(.*\n)*Duration        : [^\n]*0\\.500 s[^\n]*\nCut short       : the file is "
     "cut short: its header announces 1\\.000 s of audio\n(.*\n)*"},
    {{"--info", "CUTHEAD", "--json"},
     0,
     "",
     "(.*\n)*.*\"cut_short\": \"the file is cut short: it holds [0-9]+ bytes of the [0-9]+ its "
     "index describes\"(.*\n)*"},
    // An estimated duration is marked.
    {{"--info", "ADTS"},
     0,
     "",
     "(.*\n)*Duration        : ~00:00:04\\.[0-9]{3} \\(~4\\.[0-9]{3} s, estimated from the bit "
     "rate\\)\n(.*\n)*"},
};

TEST_F(KzdecodeConventions, CommandLinesSayWhatTheyShould) {
    for (const LineCase& c : kLineCases) {
        const std::vector<std::string> args = sFiles->resolve(c.args);
        const CommandResult run = kztest::runKzdecode(args);
        const std::string where = testing::PrintToString(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << where << "\n" << run.err;
        EXPECT_TRUE(matchesWhole(run.err, sFiles->resolve(c.err))) << where << "\n" << run.err;
        EXPECT_TRUE(matchesWhole(run.out, c.out)) << where << "\n" << run.out;
    }
}

TEST_F(KzdecodeConventions, TheNameOrFormatPicksRawOrWav) {
    const std::vector<int16_t> wav =
        kzdecode_test::decodeToWav(sFiles->dir, "ref", {sFiles->paths["IN"]}).samples;
    ASSERT_EQ(wav.size(), 2u * 44100);
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool raw;
    };
    const Case cases[] = {
        {"a.raw", {}, true},
        {"a.PCM", {}, true},
        {"a.wav", {}, false},
        {"a", {}, false},
        {"a.raw", {"-f", "wav"}, false},
        {"a.mp3", {"-f", "raw"}, true},
    };
    for (const Case& c : cases) {
        const std::string out = sFiles->dir.file(c.name);
        std::vector<std::string> args = {sFiles->paths["IN"], "-q", "-o", out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CommandResult run = kztest::runKzdecode(args);
        ASSERT_EQ(run.exitCode, 0) << c.name << run.err;
        const std::vector<uint8_t> bytes = kzhost_test::fileBytes(out);
        if (c.raw) {
            ASSERT_EQ(bytes.size(), wav.size() * 2) << c.name;
            EXPECT_EQ(memcmp(bytes.data(), wav.data(), bytes.size()), 0) << c.name;
        } else {
            ASSERT_GE(bytes.size(), 4u) << c.name;
            EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF") << c.name;
        }
        unlink(out.c_str());
    }
    // A batch names its raw files so too.
    const std::string folder = sFiles->dir.file("raw-batch");
    ASSERT_EQ(
        kztest::runKzdecode({sFiles->paths["IN"], "-q", "-f", "raw", "--out-dir", folder}).exitCode,
        0);
    EXPECT_EQ(kzhost_test::fileBytes(folder + "/in.raw").size(), wav.size() * 2);
}

// ffprobe reads the WAV file's LIST INFO chunk back as ffmpeg's own tags.
constexpr uint8_t kListId[] = {'L', 'I', 'S', 'T'};

TEST_F(KzdecodeConventions, TheInputsTagsGoIntoTheWavFileUnlessNoTags) {
    KZ_SKIP_WITHOUT_TOOL("ffprobe");
    const std::string tagged = sFiles->dir.file("tagged.wav");
    const std::string bare = sFiles->dir.file("bare.wav");
    ASSERT_EQ(kztest::runKzdecode({sFiles->paths["TAGGED"], "-q", "-o", tagged}).exitCode, 0);
    ASSERT_EQ(
        kztest::runKzdecode({sFiles->paths["TAGGED"], "-q", "-o", bare, "--no-tags"}).exitCode, 0);
    const auto tags = [](const std::string& file) {
        return kztest::runCommand({"ffprobe", "-v", "error", "-show_entries", "format_tags", "-of",
                                   "default=noprint_wrappers=1", file})
            .out;
    };
    EXPECT_EQ(tags(tagged),
              "TAG:title=A Title\nTAG:artist=An Artist\nTAG:album=An Album\nTAG:date=2021\n"
              "TAG:genre=Jazz\nTAG:track=7\nTAG:comment=a comment\n");
    EXPECT_EQ(tags(bare), "");
    // Many writers put the LIST chunk behind the data: its tags are read
    // there too, though nothing else behind the data is.
    kzhost_test::Bytes behind = kzhost_test::fileBytes(tagged);
    const auto list = std::search(behind.begin(), behind.end(), kListId, kListId + 4);
    ASSERT_NE(list, behind.end());
    const size_t listSize = 8 + kzhost_test::le32At(std::string(list, list + 8), 4);
    const kzhost_test::Bytes chunk(list, list + static_cast<long>(listSize));
    behind.erase(list, list + static_cast<long>(listSize));
    behind.insert(behind.end(), chunk.begin(), chunk.end());
    const std::string listLast = sFiles->dir.file("list-last.wav");
    kzhost_test::writeBytes(listLast, behind);
    const std::string retagged = sFiles->dir.file("retagged.wav");
    ASSERT_EQ(kztest::runKzdecode({listLast, "-q", "-o", retagged}).exitCode, 0);
    EXPECT_EQ(tags(retagged), tags(tagged));
    // The tags add a chunk, not a sample.
    EXPECT_EQ(kzdecode_test::decodeToWav(sFiles->dir, "again", {sFiles->paths["TAGGED"]}).samples,
              kzdecode_test::decodeToWav(sFiles->dir, "again-bare",
                                         {sFiles->paths["TAGGED"], "--no-tags"})
                  .samples);
}

// A WAV read from a pipe decodes to the same file as the named one.
TEST_F(KzdecodeConventions, AWavFromAPipeGivesTheNamedFilesOutput) {
    const std::string named = sFiles->dir.file("named.wav");
    const std::string piped = sFiles->dir.file("piped.wav");
    ASSERT_EQ(kztest::runKzdecode({sFiles->paths["IN"], "-q", "-o", named}).exitCode, 0);
    std::vector<std::string> argv = {"sh", "-c", "f=$1; shift; cat \"$f\" | \"$@\"", "sh",
                                     sFiles->paths["IN"]};
    for (const std::string& word : kztest::targetCommand(kztest::buildDir() + "/kzdecode")) {
        argv.push_back(word);
    }
    argv.insert(argv.end(), {"-", "-q", "-o", piped});
    const CommandResult run = kztest::runCommand(argv);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(kzhost_test::fileBytes(piped), kzhost_test::fileBytes(named));
}

}  // namespace
