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

// A whole file as one string, and a little-endian 32-bit field in one.
inline std::string fileContent(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline uint32_t le32At(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// Writes the first `size` bytes of `bytes` (all of them by default).
inline void writeBytes(const std::string& path, const Bytes& bytes, size_t size = SIZE_MAX) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(size < bytes.size() ? size : bytes.size()));
}

}  // namespace kzhost_test
