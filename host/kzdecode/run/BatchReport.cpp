/*
 * Builds the text a run over many inputs reports: a line for each file as it finishes, then a
 * closing table with counts. Both take their wording for failures from one helper and pass file
 * names and messages through printable(). Nothing is printed or kept here; the caller writes the
 * returned strings to stderr.
 */
#include "BatchReport.h"

#include <algorithm>

#include "ExitAndSummary.h"

namespace kzdecode {

namespace {

// Longer names overflow their column rather than widen every row.
constexpr size_t kWidestNameColumn = 48;

std::string outcomeText(const BatchFile& file) {
    // Tested first, because a file no worker finished has no result filled in and its exitStatus
    // says nothing.
    if (!file.finished) return "not decoded: the run was interrupted";
    if (file.result.exitStatus == kExitSuccess) {
        return file.result.warning.empty() ? "ok" : "ok, but " + file.result.warning;
    }
    return "failed: " + file.result.message;
}

std::string padded(const std::string& text, size_t width) {
    // The size test also keeps the unsigned subtraction from wrapping around.
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

}  // namespace

std::string batchFileLine(const BatchFile& file) {
    if (file.result.exitStatus != kExitSuccess) {
        std::string line = file.input + ": " + outcomeText(file);
        if (!file.result.hiddenLines.empty()) line += "; " + file.result.hiddenLines;
        return printable(line);
    }
    std::string line = file.input + " -> " + file.output + ": " + file.result.summary;
    if (!file.result.warning.empty()) line += "; " + file.result.warning;
    if (!file.result.hiddenLines.empty()) line += "; " + file.result.hiddenLines;
    return printable(line);
}

std::string batchTable(const std::vector<BatchFile>& files) {
    size_t column = 4;  // "file"
    for (const BatchFile& file : files) column = std::max(column, file.input.size());
    // With a longest name of 60 the column is 48, and only names over 48 push their own result to
    // the right.
    column = std::min(column, kWidestNameColumn);
    size_t ok = 0;
    size_t failed = 0;
    size_t cut = 0;  // decoded, but shorter than the container announces
    std::string table = padded("file", column) + "  result\n";
    for (const BatchFile& file : files) {
        table += padded(printable(file.input), column) + "  " + printable(outcomeText(file)) + "\n";
        if (!file.finished) continue;
        ++(file.result.exitStatus == kExitSuccess ? ok : failed);
        if (file.result.exitStatus == kExitSuccess && !file.result.warning.empty()) ++cut;
    }
    // Cut files are already among the ok ones, so they are not subtracted: 5 files with 3 ok and 1
    // failed leave 1.
    const size_t skipped = files.size() - ok - failed;
    table += std::to_string(files.size()) + (files.size() == 1 ? " file: " : " files: ") +
             std::to_string(ok) + " ok" +
             (cut > 0 ? " (" + std::to_string(cut) + " cut short)" : std::string()) + ", " +
             std::to_string(failed) + " failed";
    if (skipped > 0) table += ", " + std::to_string(skipped) + " not decoded";
    return table + "\n";
}

}  // namespace kzdecode
