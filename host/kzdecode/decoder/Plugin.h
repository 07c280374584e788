#pragma once

#include <string>

#include "KzAudioDecoder.h"

namespace kzdecode {

// The decoder plugin, opened with dlopen as the framework opens it. Every
// decoder made through it must be gone before the plugin is destroyed.
class Plugin {
public:
    Plugin() = default;
    ~Plugin();

    // Opens `path` (empty: libkz_audio.so beside this program) and resolves
    // the factory; false with a one-line reason.
    bool open(const std::string& path, std::string* error);

    const std::string& path() const { return mPath; }
    CreateKzAudioDecoderFunc factory() const { return mFactory; }

private:
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    void* mHandle = nullptr;
    CreateKzAudioDecoderFunc mFactory = nullptr;
    std::string mPath;
};

// Where the plugin is looked for by default: beside the running program,
// or in the library folder of an installed tree.
std::string defaultPluginPath();

}  // namespace kzdecode
