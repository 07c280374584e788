#pragma once

#include <string>
#include <vector>

namespace kztest {

struct LogLine {
    int prio;
    std::string tag;
    std::string message;
};

// Captures every framework log line while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();

    const std::vector<LogLine>& lines() const { return mLines; }
    // Lines with this tag, as "<prio> <message>".
    std::vector<std::string> withTag(const std::string& tag) const;
    bool contains(int prio, const std::string& tag, const std::string& message) const;
    void clear() { mLines.clear(); }

private:
    static void sink(int prio, const char* tag, const char* message, void* cookie);
    std::vector<LogLine> mLines;
};

// The death-test pattern of a failed CHECK as printAssertConditions shows
// it: the condition line, then the fatal line with tag (empty for none) and
// "<source>:<line> CHECK(<expr>) failed.", every regex character escaped.
std::string checkFailurePattern(const char* tag, const char* source, int line, const char* cond,
                                const char* expr);

// Installs an assert hook that also prints the condition text to stderr as
// "condition: <cond>", so that death tests can match it.
void printAssertConditions();

}  // namespace kztest
