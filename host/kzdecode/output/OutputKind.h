#pragma once

namespace kzdecode {

// What -f asks the output to be.
enum class OutputKind { kWav, kRaw };

}  // namespace kzdecode
