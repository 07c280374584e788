// kzdecode's command surface: both forms of an option's value, "--", -t,
// --version, and --help against the README's usage section.

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "EndToEnd.h"
#include "HostFixtures.h"
#include "KzdecodeFixtures.h"
#include "MadeFiles.h"

namespace {

using kztest::CommandResult;

// One second of 44100 Hz stereo noise, and a copy whose name starts with a
// dash.
class KzdecodeCommandLine : public kzdecode_test::MadeFilesSuite<KzdecodeCommandLine> {
public:
    // Runs as a static function, so the paths it makes can only be handed to the tests through the
    // static members below. Both files hold 44100 Hz audio, so frame counts in the tests follow
    // directly from seconds.
    static void makeFiles(kzdecode_test::MadeFiles& files) {
        std::string& e = files.error;
        sInput = kzhost_test::makeWav(files.dir, {"in", 44100, 2, 44100, "pcm_s16le"}, &e);
        sAac = kzdecode_test::makeWithFfmpeg(files.dir, "in.m4a",
                                             {"-i", sInput, "-c:a", "aac", "-b:a", "128k"}, &e);
    }

protected:
    // Gives back the decoded samples only, with left and right interleaved, so a stereo frame
    // takes two elements of the vector. The exit code and stderr are not passed on, which is why
    // callers check the size of a reference decode before comparing others with it.
    static std::vector<int16_t> decoded(const std::string& name,
                                        const std::vector<std::string>& args) {
        return kzdecode_test::decodeToWav(sFiles->dir, name, args).samples;
    }

    static std::string sInput;
    static std::string sAac;
};

std::string KzdecodeCommandLine::sInput;
std::string KzdecodeCommandLine::sAac;

// One command line that must fail, with the exit code and message it must give. The input's path
// is known only at run time, so the table holds placeholders: "IN" as a whole argument, and "{IN}"
// anywhere within the message.
struct UsageCase {
    std::vector<std::string> args;  // "IN" stands for the input
    int exitCode;
    const char* message;  // the whole stderr line
};

#define STDIN_TWICE "kzdecode: '-' is given more than once; standard input can be read only once"
// A macro rather than a constant, so that the compiler joins it with the literal that follows it
// in a row: LIMIT_USAGE "'0'" becomes one message ending in "not '0'".
#define LIMIT_USAGE \
    "kzdecode: -t wants a time as [[hh:]mm:]ss[.frac] above 0, up to 1000000000 s, not "

// Rows with exit code 2 are command lines refused as such; the rows with 1 are well-formed ones
// that fail over a file, such as a log that is also an input or a name that does not exist.
const UsageCase kUsageCases[] = {
    {{"IN", "--seek=0x10"},
     2,
     "kzdecode: --seek wants a time as [[hh:]mm:]ss[.frac] from 0 to 1000000000 s, not '0x10'"},
    {{"IN", "--seek="},
     2,
     "kzdecode: --seek wants a time as [[hh:]mm:]ss[.frac] from 0 to 1000000000 s, not ''"},
    {{"IN", "--trace=yes"}, 2, "kzdecode: --trace takes no value"},
    {{"IN", "--bogus=1"}, 2, "kzdecode: unknown option '--bogus' (see --help)"},
    // A short option takes the rest of its argument as its value, as
    // getopt does.
    {{"IN", "-t=1"}, 2, LIMIT_USAGE "'=1'"},
    {{"IN", "-t"}, 2, "kzdecode: -t needs a value"},
    {{"IN", "-t", "0"}, 2, LIMIT_USAGE "'0'"},
    {{"IN", "-t", "1e3"}, 2, LIMIT_USAGE "'1e3'"},
    {{"IN", "-t", "-2"}, 2, LIMIT_USAGE "'-2'"},
    {{"IN", "-t", "1000000000.5"}, 2, LIMIT_USAGE "'1000000000.5'"},
    {{"IN", "--track", "-1"}, 2, "kzdecode: --track wants a stream index (0, 1, ...), not '-1'"},
    {{"IN", "--track=1.5"}, 2, "kzdecode: --track wants a stream index (0, 1, ...), not '1.5'"},
    {{"IN", "--track", "99999999999999999999"},
     2,
     "kzdecode: --track wants a stream index (0, 1, ...), not '99999999999999999999'"},
    {{"IN", "-f", "mp3"}, 2, "kzdecode: -f wants wav or raw, not 'mp3'"},
    {{"IN", "--jobs", "0"}, 2, "kzdecode: --jobs wants a number of files from 1 to 4096, not '0'"},
    {{"IN", "--out-dir="}, 2, "kzdecode: --out-dir needs a name, not an empty one"},
    {{"IN", "IN"},
     2,
     "kzdecode: more than one input: '{IN}' and '{IN}'; several inputs need --out-dir DIR (or "
     "--info)"},
    {{"IN", "--json"}, 2, "kzdecode: --json goes with --info"},
    // Standard input twice, in each of the three modes.
    {{"--info", "-", "-"}, 2, STDIN_TWICE},
    {{"-", "IN", "-", "--out-dir", "unused"}, 2, STDIN_TWICE},
    {{"-", "--", "-"}, 2, STDIN_TWICE},
    // The log would replace an input that is not the first.
    {{"--info", "/nonexistent/a.wav", "IN", "--log", "IN"},
     1,
     "kzdecode: the log {IN} is the input file; name another log"},
    // After "--" an argument that looks like an option is an input.
    {{"--", "-q"}, 1, "kzdecode: cannot open -q: No such file or directory"},
    {{"--", "IN", "--help"},
     2,
     "kzdecode: more than one input: '{IN}' and '--help'; several inputs need --out-dir DIR (or "
     "--info)"},
};

TEST_F(KzdecodeCommandLine, UsageErrorsAreOneLine) {
    for (const UsageCase& c : kUsageCases) {
        std::vector<std::string> args;
        // Only an argument equal to "IN" is replaced, so option values pass through unchanged.
        for (const std::string& arg : c.args) args.push_back(arg == "IN" ? sInput : arg);
        std::string message = c.message;
        // Replaces each "{IN}", since the messages about more than one input can name it twice.
        // The 4 is the length of the placeholder.
        for (size_t at; (at = message.find("{IN}")) != std::string::npos;) {
            message.replace(at, 4, sInput);
        }
        const CommandResult run = kztest::runKzdecode(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << testing::PrintToString(c.args) << run.err;
        // Equality with a single newline added, not a search: a second line on stderr, even a
        // helpful one, fails the row.
        EXPECT_EQ(run.err, message + "\n") << testing::PrintToString(c.args);
    }
}

TEST_F(KzdecodeCommandLine, BothFormsOfAValueAndTheEndOfOptionsDecodeAlike) {
    const std::vector<int16_t> spaced = decoded("spaced", {sInput, "--seek", "0.25", "-t", "0.5"});
    // Without this, decodes that all came back empty would compare equal and the test would pass.
    ASSERT_FALSE(spaced.empty());
    EXPECT_EQ(decoded("joined", {sInput, "--seek=0.25", "-t", "0.5"}), spaced);
    const std::string dashed = sFiles->dir.file("-dashed.wav");
    ASSERT_TRUE(kztest::makeFixture({"cp", sInput, dashed}, &sFiles->error)) << sFiles->error;
    EXPECT_EQ(decoded("ended", {"--seek", "0.25", "-t", "0.5", "--", dashed}), spaced);
}

// What -t writes: exactly the asked length, to the frame, from where the
// seek lands, and never more than the track holds.
TEST_F(KzdecodeCommandLine, LimitWritesExactlyThatLong) {
    struct LimitCase {
        const char* seek;  // "" for none
        const char* seconds;
        // Frames count both channels as one. A seek to 0.75 s starts at 0.75 * 44100 = 33075,
        // which leaves 11025 of the 44100 frames although 0.5 s asks for 22050.
        size_t firstFrame;  // in the whole decode
        size_t frames;
    };
    const LimitCase cases[] = {
        {"", "0.5", 0, 22050},         {"", "0.0001", 0, 4},           // 4.41 frames round to 4
        {"0.25", "0.5", 11025, 22050}, {"0.75", "0.5", 33075, 11025},  // the track ends first
        {"", "20", 0, 44100},
    };
    const std::vector<int16_t> whole = decoded("whole", {sInput});
    // Also keeps the iterators below in range: the furthest case ends at frame 33075 + 11025 =
    // 44100, exactly the end of this vector.
    ASSERT_EQ(whole.size(), 2u * 44100);
    for (const LimitCase& c : cases) {
        std::vector<std::string> args = {sInput, "-t", c.seconds};
        // An empty seek leaves the option out altogether, because "--seek=" with no value is a
        // usage error.
        if (*c.seek) args.insert(args.end(), {"--seek", c.seek});
        const std::vector<int16_t> part = decoded("limited", args);
        const std::vector<int16_t> expected(whole.begin() + 2 * c.firstFrame,
                                            whole.begin() + 2 * (c.firstFrame + c.frames));
        EXPECT_EQ(part, expected) << "seek '" << c.seek << "' -t " << c.seconds << ": "
                                  << part.size() / 2 << " frames";
    }
}

// The AAC decoder hands out 1024-frame buffers: the limit cuts inside one.
TEST_F(KzdecodeCommandLine, LimitCutsInsideADecoderBuffer) {
    const std::vector<int16_t> whole = decoded("aac-whole", {sAac});
    // 0.1 s is 4410 frames, which is four buffers of 1024 (4096 frames) and 314 frames of the
    // fifth. The whole decode must be longer than that, or the limit would cut nothing and the
    // range below could pass its end.
    ASSERT_GT(whole.size(), 2u * 4410);
    const std::vector<int16_t> part = decoded("aac-part", {sAac, "-t", "0.1"});
    EXPECT_EQ(part, std::vector<int16_t>(whole.begin(), whole.begin() + 2 * 4410));
}

// "1.22.333": three numbers joined by dots.
bool isVersion(const std::string& text) {
    // Counts the numbers already closed by a dot. For "1.22.333" it is 2 when the last run of
    // digits reaches the end of the text, which makes three numbers.
    int numbers = 0;
    // The bound includes text.size() so that a trailing dot, as in "1.2.", gets one more round and
    // is refused there for its missing number.
    for (size_t at = 0; at <= text.size(); ++numbers) {
        size_t end = at;
        while (end < text.size() && isdigit(static_cast<unsigned char>(text[end]))) ++end;
        // No digit here means an empty number: an empty text, "1..2" or a trailing dot.
        if (end == at) return false;
        if (end == text.size()) return numbers == 2;
        if (text[end] != '.') return false;
        at = end + 1;
    }
    return false;
}

TEST_F(KzdecodeCommandLine, VersionNamesThePluginItWouldLoad) {
    const CommandResult plain = kztest::runKzdecode({"--version"});
    EXPECT_EQ(plain.exitCode, 0);
    const std::string start = "kzdecode ";
    // The slash is part of the search, so the plugin must be given by an absolute path.
    const size_t comma = plain.out.find(", plugin /");
    // rfind with position 0 tests for a prefix. As the prefix holds no comma, the comma found
    // above lies behind it, and the subtraction below cannot wrap.
    ASSERT_EQ(plain.out.rfind(start, 0), 0u) << plain.out;
    ASSERT_NE(comma, std::string::npos) << plain.out;
    EXPECT_TRUE(isVersion(plain.out.substr(start.size(), comma - start.size()))) << plain.out;
    const std::string end = "/libkz_audio.so\n";
    // The first newline is also the last character, so the output is exactly one line.
    EXPECT_EQ(plain.out.find('\n'), plain.out.size() - 1) << plain.out;
    EXPECT_EQ(plain.out.substr(plain.out.size() - end.size()), end) << plain.out;
    // A plugin that cannot be loaded is named, and said to fail.
    const CommandResult chosen =
        kztest::runKzdecode({"--plugin", "/opt/x/libother.so", "--version"});
    EXPECT_EQ(chosen.exitCode, 1);
    EXPECT_NE(chosen.out.find(", plugin /opt/x/libother.so\n"), std::string::npos) << chosen.out;
    // Only the start is compared, as the reason after the path is not fixed here.
    EXPECT_EQ(chosen.err.rfind("kzdecode: cannot load the plugin: /opt/x/libother.so: ", 0), 0u)
        << chosen.err;
}

bool isOptionCharacter(char c) {
    // The casts matter: islower and isdigit are undefined for negative values, which a plain char
    // from UTF-8 text can have.
    return islower(static_cast<unsigned char>(c)) || isdigit(static_cast<unsigned char>(c)) ||
           c == '-';
}

// The option at `at` of the text ("-x", "--name"), or "" when none starts
// there.
std::string optionAt(const std::string& text, size_t at) {
    size_t end = at;
    while (end < text.size() && end - at < 2 && text[end] == '-') ++end;
    // After at most two dashes a lower-case letter must follow, so "-1", "---" and a lone dash
    // name no option. The name then runs up to the first other character: "--seek=0.25" gives
    // "--seek".
    if (end == at || end >= text.size() || !islower(static_cast<unsigned char>(text[end]))) {
        return "";
    }
    while (end < text.size() && isOptionCharacter(text[end])) ++end;
    return text.substr(at, end - at);
}

// The options named where a line starts with `prefix`: the lines of --help
// ("  --seek SECONDS ...", "  -h, --help"), or the README's bullets
// ("- `--seek SECONDS` seeks ...").
std::set<std::string> optionsAtLineStarts(const std::string& text, const std::string& prefix) {
    std::set<std::string> names;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) != 0) continue;
        size_t at = prefix.size();
        // Steps over the short form so that the help line yields "--help" and not "-h". Lines
        // indented deeper than the prefix have a space at this place and yield nothing.
        if (line.compare(at, 4, "-h, ") == 0) at += 4;
        const std::string name = optionAt(line, at);
        if (!name.empty()) names.insert(name);
    }
    return names;
}

// Every option the text names: a dash after a space, a bracket, a
// backquote or a parenthesis.
std::set<std::string> optionTokens(const std::string& text) {
    std::set<std::string> names;
    for (size_t at = 0; at < text.size(); ++at) {
        // A dash inside a word, as in "cut-short", follows a letter and so starts no option. The
        // test for 0 comes first because there is no character before the text.
        const bool opens = at == 0 || strchr(" \t\n[`(", text[at - 1]) != nullptr;
        const std::string name = opens && text[at] == '-' ? optionAt(text, at) : "";
        if (!name.empty()) names.insert(name);
        // Moves to the last character of the name; the loop's own step then goes past it, so
        // "--out-dir" is taken once and not searched again.
        at += name.empty() ? 0 : name.size() - 1;
    }
    return names;
}

TEST(KzdecodeHelpAndReadme, DocumentTheSameOptions) {
    const CommandResult help = kztest::runKzdecode({"--help"});
    ASSERT_EQ(help.exitCode, 0);
    std::ifstream file(std::string(KZ_SOURCE_DIR) + "/README.md");
    ASSERT_TRUE(file.good());
    std::stringstream readme;
    readme << file.rdbuf();
    const std::string text = readme.str();
    const size_t start = text.find("## Using kzdecode");
    ASSERT_NE(start, std::string::npos);
    // The section runs to the next heading of the same level. If there is none, find gives npos
    // and substr stops at the end of the text.
    const std::string section = text.substr(start, text.find("\n## ", start + 1) - start);
    const size_t synopsisStart = section.find("```\n");
    // Starts behind the four characters of the opening fence, which would otherwise be found again
    // as the closing one.
    const size_t synopsisEnd = section.find("```", synopsisStart + 4);
    ASSERT_NE(synopsisEnd, std::string::npos);
    const std::string synopsis = section.substr(synopsisStart, synopsisEnd - synopsisStart);

    const std::set<std::string> listed = optionsAtLineStarts(help.out, "  ");
    // Guards the loops below, which would pass without checking anything if the help text were no
    // longer understood.
    ASSERT_GT(listed.size(), 10u) << help.out;
    const std::set<std::string> described = optionsAtLineStarts(section, "- `");
    const std::set<std::string> mentioned = optionTokens(section);
    for (const std::string& option : listed) {
        EXPECT_EQ(optionTokens(synopsis).count(option), 1u) << option << " is not in the synopsis";
        EXPECT_EQ(mentioned.count(option), 1u) << option << " is not described";
    }
    // The opposite direction: an option dropped from --help but left in the README is caught here
    // and in the loop over the bullets.
    for (const std::string& option : optionTokens(synopsis)) {
        EXPECT_EQ(listed.count(option), 1u) << option << " of the README is not in --help";
    }
    for (const std::string& option : described) {
        EXPECT_EQ(listed.count(option), 1u) << option << " of the README is not in --help";
    }
}

}  // namespace
