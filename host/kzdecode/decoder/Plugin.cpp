/*
 * Finds the plugin library, loads it and resolves its factory function. The handle stays open for
 * the object's lifetime, since the factory and the code of its decoders live in the library.
 */
#include "Plugin.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace kzdecode {

namespace {

const char* kPluginName = "libkz_audio.so";
const char* kFactorySymbol = "CreateKzAudioDecoder";

std::string programDirectory() {
    char path[PATH_MAX];
    // readlink adds no terminator, hence the byte held back for it.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) return ".";
    path[length] = '\0';
    std::string program(path);
    const size_t slash = program.rfind('/');
    return slash == std::string::npos ? "." : program.substr(0, slash);
}

}  // namespace

std::string defaultPluginPath() {
    const std::string directory = programDirectory();
    const std::string beside = directory + "/" + kPluginName;
    if (access(beside.c_str(), F_OK) == 0) return beside;
    const std::string installed = directory + "/" + KZ_PLUGIN_FROM_BINDIR + "/" + kPluginName;
    if (access(installed.c_str(), F_OK) == 0) return installed;
    // With neither file present, the path beside the program is the one a failed load will name.
    return beside;
}

Plugin::~Plugin() {
    if (mHandle) dlclose(mHandle);
}

bool Plugin::open(const std::string& path, std::string* error) {
    mPath = path.empty() ? defaultPluginPath() : path;
    mHandle = dlopen(mPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (mHandle == nullptr) {
        *error = std::string("cannot load the plugin: ") + dlerror();
        return false;
    }
    // When the symbol is missing the handle stays set, and the destructor closes it.
    void* symbol = dlsym(mHandle, kFactorySymbol);
    if (symbol == nullptr) {
        *error = mPath + " does not export " + kFactorySymbol;
        return false;
    }
    mFactory = reinterpret_cast<CreateKzAudioDecoderFunc>(symbol);
    return true;
}

}  // namespace kzdecode
