#pragma once

// Whole files as bytes, for fixtures made by cutting and patching files.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kzhost_test {

using Bytes = std::vector<uint8_t>;

inline Bytes fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the first `size` bytes of `bytes` (all of them by default).
inline void writeBytes(const std::string& path, const Bytes& bytes, size_t size = SIZE_MAX) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(size < bytes.size() ? size : bytes.size()));
}

}  // namespace kzhost_test
