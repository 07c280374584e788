/*
 * Makes input files in a test's temporary directory, either by running ffmpeg or by overwriting a
 * few bytes in a copy of an existing file.
 */
#include "KzdecodeFixtures.h"

#include <fstream>
#include <iterator>

namespace kzdecode_test {

std::string makeWithFfmpeg(const kztest::TempDir& dir, const std::string& name,
                           const std::vector<std::string>& args, std::string* error) {
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(dir.file(name));
    return kztest::makeFixture(argv, error) ? dir.file(name) : "";
}

std::string patchedCopy(const kztest::TempDir& dir, const std::string& name, const std::string& in,
                        const std::string& pattern, size_t offset, const std::string& bytes,
                        std::string* error) {
    std::ifstream input(in, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    const size_t at = content.find(pattern);
    // The patch must lie wholly inside the file. An input that cannot be opened reads as empty, so
    // it normally ends here too.
    if (at == std::string::npos || at + offset + bytes.size() > content.size()) {
        *error = "the bytes to patch are not in " + in;
        return "";
    }
    // Replaces as many bytes as it writes, so the size and all later offsets stay.
    content.replace(at + offset, bytes.size(), bytes);
    std::ofstream output(dir.file(name), std::ios::binary);
    output << content;
    // Flushing brings out a write error while it can still be reported.
    if (!output.flush()) {
        *error = "cannot write " + dir.file(name);
        return "";
    }
    return dir.file(name);
}

}  // namespace kzdecode_test
