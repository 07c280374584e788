// The text of --help: the synopsis and every option of the table, wrapped
// to a terminal's width.

#include <vector>

#include "CommandLine.h"
#include "OptionTable.h"

namespace kzdecode {

namespace {

constexpr size_t kHelpWidth = 79;

// Appends `words` to `out`, which ends at `column`, joined by spaces in
// lines of at most kHelpWidth columns, the ones after the first indented
// by `indent`.
void appendWrapped(const std::vector<std::string>& words, size_t column, size_t indent,
                   std::string* out) {
    bool first = true;
    for (const std::string& word : words) {
        if (!first && column + 1 + word.size() > kHelpWidth) {
            *out += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (!first) {
            *out += ' ';
            ++column;
        }
        *out += word;
        column += word.size();
        first = false;
    }
    *out += '\n';
}

std::vector<std::string> splitWords(const char* text) {
    std::vector<std::string> words;
    std::string word;
    for (const char* c = text;; ++c) {
        if (*c == ' ' || *c == '\0') {
            if (!word.empty()) words.push_back(word);
            word.clear();
            if (*c == '\0') return words;
        } else {
            word += *c;
        }
    }
}

// "usage: kzdecode INPUT... [-o OUT] ...", an option never split.
std::string synopsis() {
    const std::string start = "usage: kzdecode";
    std::vector<std::string> words = {"INPUT..."};
    for (size_t i = 0; i < kOptionCount; ++i) {
        const Option& option = kOptions[i];
        std::string word = std::string("[") + option.name;
        if (option.value) word += std::string(" ") + option.value;
        words.push_back(word + (option.name == std::string("--prop") ? "]..." : "]"));
    }
    std::string text = start + " ";
    appendWrapped(words, text.size(), text.size(), &text);
    return text;
}

}  // namespace

std::string usageText() {
    // The option column is as wide as the widest option with its value.
    constexpr size_t kHelpColumn = 24;
    std::string text = synopsis();
    text +=
        "\n"
        "Decodes an audio track of each INPUT (\"-\": standard input) through the\n"
        "libkz_audio plugin. \"--\" ends the options: every argument after it is an\n"
        "INPUT.\n"
        "\n";
    for (size_t i = 0; i < kOptionCount; ++i) {
        const Option& option = kOptions[i];
        std::string names = std::string("  ") + option.name;
        if (option.alias) names = std::string("  ") + option.alias + ", " + option.name;
        if (option.value) names += std::string(" ") + option.value;
        // A name too wide for its column puts the help on the next line.
        if (names.size() >= kHelpColumn) names += "\n";
        names.resize(names.size() < kHelpColumn ? kHelpColumn : names.size() + kHelpColumn, ' ');
        text += names;
        appendWrapped(splitWords(option.help), kHelpColumn, kHelpColumn, &text);
    }
    text +=
        "\n"
        "By default stderr shows kzdecode's own messages, the framework's fatal lines\n"
        "and the one-line summary; how many lines the decoders logged unseen follows\n"
        "only when one of them may matter. A file cut short decodes to its end with a\n"
        "warning.\n"
        "\n"
        "Exit status: 0 when the track decoded to its end (also when the file is cut\n"
        "short), 1 when decoding failed or produced no audio, or the plugin or the log\n"
        "failed, 2 for a bad command line, 130, 143 or 141 after SIGINT, SIGTERM or\n"
        "SIGPIPE (OUT then holds what was decoded; a reader of standard output that\n"
        "goes away ends the run silently). With --out-dir, 1 when any file failed;\n"
        "with --info, 1 when any INPUT could not be described.\n";
    return text;
}

}  // namespace kzdecode
