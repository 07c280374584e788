/*
 * Swaps keys for paths through one map: arguments by exact match, text by searching for each
 * braced key.
 */
#include "MadeFiles.h"

namespace kzdecode_test {

std::vector<std::string> MadeFiles::resolve(const std::vector<std::string>& args) const {
    std::vector<std::string> out;
    // An argument that merely contains a key, such as "x=TWO", passes through unchanged.
    for (const std::string& arg : args) out.push_back(paths.count(arg) ? paths.at(arg) : arg);
    return out;
}

std::string MadeFiles::resolve(std::string text) const {
    for (const auto& file : paths) {
        const std::string placeholder = "{" + file.first + "}";
        // Each search restarts at the front, so a path must not contain its own placeholder or the
        // loop never ends.
        for (size_t at; (at = text.find(placeholder)) != std::string::npos;) {
            text.replace(at, placeholder.size(), file.second);
        }
    }
    return text;
}

}  // namespace kzdecode_test
