#pragma once

#include <string>
#include <vector>

#include "Decode.h"

namespace kzdecode {

// One input of a run over many, and how it ended.
struct BatchFile {
    std::string input;
    std::string output;
    bool finished = false;  // false: the run stopped before it began
    FileResult result;
};

// The line printed when a file finishes: "IN -> OUT: <summary>" or
// "IN: failed: <why>".
std::string batchFileLine(const BatchFile& file);

// The final table: one row per input (ok, failed with the reason, or not
// decoded), then the counts.
std::string batchTable(const std::vector<BatchFile>& files);

}  // namespace kzdecode
