#pragma once

// kzdecode's options, one row each: what parses them and what --help says.

#include <cstddef>
#include <string>

namespace kzdecode {

// What the options fill in; the table needs only its name.
struct CommandLine;

// Applies the option's value to the command line; false with a reason when
// the value is not acceptable.
typedef bool (*Apply)(const char* value, CommandLine* line, std::string* error);

struct Option {
    const char* name;
    const char* alias;  // another name for the same option, or null
    const char* value;  // how --help names the value; null for an option without one
    // What --help says, wrapped to the width of a terminal.
    const char* help;
    Apply apply;
};

extern const Option kOptions[];
extern const size_t kOptionCount;

}  // namespace kzdecode
