// What the plugin's own objects, before any stand-in is linked in, ask of
// the parts a device provides: each symbol they refer to and do not define
// themselves must belong to the interface of one part, as a device's part
// offers it. A call into something only our stand-ins have fails here,
// before it fails to link on a device.
#include <cxxabi.h>
#include <gtest/gtest.h>
#include <regex.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Symbol {
    std::string name;       // as the object file holds it
    std::string demangled;  // as a reader writes it
    char type;              // nm's letter: U undefined, w weak undefined, ...
};

std::string demangle(const std::string& name) {
    int status = 0;
    char* text = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    if (status != 0 || text == nullptr) return name;
    std::string result(text);
    free(text);
    return result;
}

// Every symbol of the given files (object files, or a library's dynamic
// table with "-D"), by file, from one run of nm.
std::map<std::string, std::vector<Symbol>> symbolsOf(const std::vector<std::string>& files,
                                                     const char* options) {
    std::string command = std::string(KZ_NM) + " -P -A " + options;
    for (const std::string& file : files) command += " '" + file + "'";
    command += " 2>&1";
    std::map<std::string, std::vector<Symbol>> symbols;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return symbols;
    }
    char line[4096];
    while (fgets(line, sizeof(line), pipe)) {
        // "FILE: NAME TYPE [VALUE SIZE]"
        const char* fieldsStart = strstr(line, ": ");
        if (fieldsStart == nullptr) continue;
        std::istringstream fields(fieldsStart + 2);
        Symbol symbol;
        std::string type;
        if (!(fields >> symbol.name >> type) || type.size() != 1) continue;
        symbol.type = type[0];
        symbol.demangled = demangle(symbol.name);
        symbols[std::string(line, static_cast<size_t>(fieldsStart - line))].push_back(symbol);
    }
    EXPECT_EQ(0, pclose(pipe)) << command;
    return symbols;
}

bool isReference(const Symbol& symbol) {
    return symbol.type == 'U' || symbol.type == 'w' || symbol.type == 'v';
}

std::vector<std::string> pluginObjects() {
    std::ifstream list(KZ_PLUGIN_OBJECTS);
    std::vector<std::string> objects;
    for (std::string line; std::getline(list, line);) {
        if (!line.empty()) objects.push_back(line);
    }
    return objects;
}

std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// One part a device provides. `family` tells the names that are the
// part's (matched whole, over demangled names), `offers` those of them its
// interface has; `weakOnly` those the plugin may refer to only weakly, as
// one part's stand-in has them and a device's does not; `onlyIn`, when
// set, is the one object allowed to refer to the part.
struct Part {
    const char* name;
    const char* family;
    std::vector<const char*> offers;
    std::vector<const char*> weakOnly = {};
    const char* onlyIn = nullptr;
};

// A framework class, with the members the decoders may call, and the
// class's own vtable and type information.
std::string frameworkClass(const char* cls, const char* members) {
    return std::string("((vtable|typeinfo|typeinfo name) for )?android::") + cls + "(::(" +
           members + ")(\\(.*)?)?";
}

const std::vector<Part>& parts() {
    static const std::string mediaSource =
        frameworkClass("MediaSource",
                       "MediaSource|~MediaSource|start|stop|getFormat|read|pause|setBuffers|"
                       "ReadOptions::getSeekTo");
    static const std::string mediaBuffer = frameworkClass(
        "MediaBuffer", "MediaBuffer|data|range_offset|range_length|set_range|meta_data|release");
    static const std::string group = frameworkClass(
        "MediaBufferGroup", "MediaBufferGroup|~MediaBufferGroup|add_buffer|acquire_buffer");
    static const std::string metaData =
        frameworkClass("MetaData",
                       "MetaData|~MetaData|setCString|setInt32|setInt64|setData|findInt32|"
                       "findInt64|findData");
    static const std::string esds =
        frameworkClass("ESDS", "ESDS|~ESDS|InitCheck|getCodecSpecificInfo");
    // The framework gives CHECK_EQ texts and reference counting their own
    // classes, members unnamed.
    static const std::string aString = frameworkClass("AString", "[^(]+");
    static const std::string refBase = frameworkClass("RefBase", "[^(]+");
    static const std::vector<Part> kParts = {
        // The stand-in's own namespaces count as the framework's too.
        {"framework classes and functions",
         "(.* for )?(android|kzcheck|kzlog|kzprop)::.*",
         {mediaSource.c_str(), mediaBuffer.c_str(), group.c_str(), metaData.c_str(), esds.c_str(),
          aString.c_str(), refBase.c_str(), "android::MEDIA_MIMETYPE_AUDIO_RAW"}},
        {"property read", "property_.*", {"property_get"}},
        {"log", "__android_log_.*", {"__android_log_print", "__android_log_assert"}},
        {"AAC engine",
         "PVMP4.*|kzAacEngine.*",
         {"PVMP4AudioDecoderGetMemRequirements", "PVMP4AudioDecoderInitLibrary",
          "PVMP4AudioDecoderConfig", "PVMP4AudioDecodeFrame", "PVMP4AudioDecodeFrameSixChannel",
          "PVMP4AudioDecoderResetBuffer", "PVMP4AudioDecoderDisableAacPlus"},
         // The desktop engine frees its libavcodec objects through it.
         {"kzAacEngineReleaseState"}},
        // The six-channel frame entry is the plugin's own, built on the
        // engine's decoding tools below its entry points: that one file
        // alone may reach them.
        {"AAC engine tools of the six-channel frame",
         "aacEngine.*",
         {"aacEngine(DecodeUnit|ChannelPosition|FindChannel|ToPcm16|WritePairs|WriteFloatPairs)"
          "\\(.*\\)"},
         {},
         "SixChannelFrame.cpp.o"},
        {"WMA core",
         "audec.*",
         {"audecNew", "audecInit", "audecInput", "audecDecode", "audecGetPCM", "audecReset",
          "audecDelete"}},
        {"FAAD2",
         "NeAACDec.*",
         {"NeAACDecGetCapabilities", "NeAACDecOpen", "NeAACDecGetCurrentConfiguration",
          "NeAACDecSetConfiguration", "NeAACDecInit2", "NeAACDecDecode", "NeAACDecClose"}},
        // Only the WMA Pro decoder opens a library.
        {"loader", "dl[a-z]+", {"dlopen", "dlsym", "dlclose"}, {}, "WMAPRODecoder.cpp.o"},
        // Everything else.
        {"standard runtime",
         ".*",
         {// heap
          "malloc", "calloc", "realloc", "free", "operator new(\\[\\])?\\(.*\\)",
          "operator delete(\\[\\])?\\(.*\\)", "std::nothrow",
          // strings and memory, with their checked forms
          "(__)?(mem(cpy|move|set|cmp|chr)|str(len|nlen|cmp|ncmp|chr|rchr|str)|v?snprintf)(_chk)?",
          // and the C++ library's string, whose members unoptimised builds call
          "std::(__cxx11::)?basic_string<.*",
          // standard output and error
          "(__)?(v?f?printf|f?puts|fputc|putc|putchar|fwrite|fflush)(_chk)?", "stdout", "stderr",
          // the language's support: exceptions, type information, guards
          "__gxx_personality_v0", "_Unwind_Resume", "__cxa_[a-z_]+", "__dynamic_cast",
          "(vtable|typeinfo) for __cxxabiv1::[a-z_]+", "std::__throw_[a-z_]+\\(.*\\)",
          "std::terminate\\(\\)", "__stack_chk_(fail|guard)", "_GLOBAL_OFFSET_TABLE_",
          "__dso_handle",
          // the compiler's arithmetic and unwinding helpers on 32-bit ARM
          "__aeabi_[a-z0-9_]+", "__gnu_[a-z0-9_]+", "__(u)?(div|mod)[sd]i3",
          // and the atomics helpers on 64-bit ARM
          "__aarch64_[a-z0-9_]+",
          // instrumentation of sanitizer and coverage builds
          "__(asan|ubsan|tsan|sanitizer|sancov|gcov|llvm)[a-zA-Z0-9_]*"}},
    };
    return kParts;
}

// Extended regular expressions, each compiled once, matched whole.
class Patterns {
public:
    ~Patterns() {
        for (auto& entry : mCompiled) regfree(&entry.second);
    }

    bool match(const char* pattern, const std::string& name) {
        auto it = mCompiled.find(pattern);
        if (it == mCompiled.end()) {
            regex_t expression;
            const std::string whole = std::string("^(") + pattern + ")$";
            const int status = regcomp(&expression, whole.c_str(), REG_EXTENDED | REG_NOSUB);
            EXPECT_EQ(0, status) << pattern;
            if (status != 0) return false;
            it = mCompiled.emplace(pattern, expression).first;
        }
        return regexec(&it->second, name.c_str(), 0, nullptr, 0) == 0;
    }

private:
    std::map<const char*, regex_t> mCompiled;
};

bool matches(const char* pattern, const std::string& name) {
    static Patterns patterns;
    return patterns.match(pattern, name);
}

bool matchesAny(const std::vector<const char*>& patterns, const std::string& name) {
    for (const char* pattern : patterns) {
        if (matches(pattern, name)) return true;
    }
    return false;
}

// The part a reference is to: the first whose family has its name.
const Part& partOf(const Symbol& symbol) {
    for (const Part& part : parts()) {
        if (matches(part.family, symbol.demangled)) return part;
    }
    return parts().back();
}

// What is wrong with one reference to its part, or "" when the part's
// interface has it.
std::string judge(const std::string& object, const Symbol& symbol) {
    const Part& part = partOf(symbol);
    const std::string prefix = std::string(part.name) + ": " + symbol.demangled;
    if (part.onlyIn != nullptr && baseName(object) != part.onlyIn) {
        return prefix + " is referred to outside " + part.onlyIn;
    }
    if (matchesAny(part.weakOnly, symbol.demangled)) {
        return symbol.type == 'w' ? "" : prefix + " is referred to other than weakly";
    }
    return matchesAny(part.offers, symbol.demangled) ? "" : prefix + " is not in its interface";
}

// The plugin's objects and their symbols, read once for the tests of one
// process.
class PluginObjects : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sObjects = new std::vector<std::string>(pluginObjects());
        sSymbols = new std::map<std::string, std::vector<Symbol>>(symbolsOf(*sObjects, ""));
        sDefined = new std::set<std::string>;
        for (const auto& [object, symbols] : *sSymbols) {
            for (const Symbol& symbol : symbols) {
                if (!isReference(symbol)) sDefined->insert(symbol.name);
            }
        }
    }
    static void TearDownTestSuite() {
        delete sObjects;
        delete sSymbols;
        delete sDefined;
    }

    // Each reference an object makes to something no plugin object defines.
    template <typename Fn>
    static void forEachOutsideReference(Fn fn) {
        for (const auto& [object, symbols] : *sSymbols) {
            for (const Symbol& symbol : symbols) {
                if (isReference(symbol) && !sDefined->count(symbol.name)) fn(object, symbol);
            }
        }
    }

    static std::vector<std::string>* sObjects;
    static std::map<std::string, std::vector<Symbol>>* sSymbols;
    static std::set<std::string>* sDefined;
};

std::vector<std::string>* PluginObjects::sObjects = nullptr;
std::map<std::string, std::vector<Symbol>>* PluginObjects::sSymbols = nullptr;
std::set<std::string>* PluginObjects::sDefined = nullptr;

// One part a device provides, by its name.
class PluginSymbols : public PluginObjects, public ::testing::WithParamInterface<const char*> {};

TEST_P(PluginSymbols, ThePluginRefersOnlyToWhatThePartOffers) {
    // The factory, each decoder and its codec layers.
    ASSERT_GE(sObjects->size(), 10u);
    size_t references = 0;
    forEachOutsideReference([&](const std::string& object, const Symbol& symbol) {
        if (partOf(symbol).name != std::string(GetParam())) return;
        ++references;
        EXPECT_EQ("", judge(object, symbol)) << baseName(object);
    });
    // Every part is in use today: a rule that matches nothing guards nothing.
    EXPECT_GT(references, 0u);
}

std::vector<const char*> partNames() {
    std::vector<const char*> names;
    for (const Part& part : parts()) names.push_back(part.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Parts, PluginSymbols, ::testing::ValuesIn(partNames()),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name) {
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

// The rules themselves: a name of each part passes, what only a stand-in
// offers does not, nor a part's name outside the one object allowed it.
TEST(PluginSymbolRules, TellAPartsInterfaceFromTheRest) {
    struct Case {
        const char* object;
        const char* name;  // mangled, as nm gives it
        char type;
        bool held;
    };
    const Case cases[] = {
        {"AACDecoder.cpp.o", "_ZNK7android8MetaData9findInt32EjPi", 'U', true},
        {"AACDecoder.cpp.o", "_ZNK7android8MetaData11findCStringEjPPKc", 'U', false},
        {"AACDecoder.cpp.o", "_ZTIN7android11MediaSourceE", 'U', true},
        {"AACDecoder.cpp.o", "PVMP4AudioDecoderConfig", 'U', true},
        {"AACDecoder.cpp.o", "PVMP4AudioDecoderReleaseLibrary", 'U', false},
        {"AACDecoder.cpp.o", "kzAacEngineReleaseState", 'w', true},
        {"AACDecoder.cpp.o", "kzAacEngineReleaseState", 'U', false},
        {"SixChannelFrame.cpp.o",
         "_Z19aacEngineDecodeUnitP19tAacDecoderExternalPvP15tAacDecodedUnit", 'U', true},
        {"AACDecoder.cpp.o", "_Z19aacEngineDecodeUnitP19tAacDecoderExternalPvP15tAacDecodedUnit",
         'U', false},
        {"WMAPRODecoder.cpp.o", "dlsym", 'U', true},
        {"WAVDecoder.cpp.o", "dlsym", 'U', false},
        {"WMAPRODecoder.cpp.o", "dlerror", 'U', false},
        {"WMADecoder.cpp.o", "audecGetPCM", 'U', true},
        {"FaadFrameDecoder.cpp.o", "NeAACDecPostSeekReset", 'U', false},
        {"KzAudioDecoderFactory.cpp.o", "_ZN6kzprop3setEPKcS1_", 'U', false},
        {"WAVDecoder.cpp.o", "_ZN7kzcheck6failedEPKcS1_S1_iS1_", 'U', false},
        {"WAVDecoder.cpp.o", "pthread_create", 'U', false},
        {"WAVDecoder.cpp.o", "memcpy", 'U', true},
    };
    for (const Case& c : cases) {
        const Symbol symbol{c.name, demangle(c.name), c.type};
        EXPECT_EQ(c.held, judge(c.object, symbol).empty()) << c.object << " " << symbol.demangled;
    }
}

// The WMA Pro library is opened at run time: the plugin links nothing of it.
TEST_F(PluginObjects, NothingOfTheWmaProLibraryIsLinked) {
    std::set<std::string> exported;
    for (const auto& [library, symbols] : symbolsOf({KZ_WMAPRO_LIBRARY}, "-D --defined-only")) {
        for (const Symbol& symbol : symbols) exported.insert(symbol.name);
    }
    ASSERT_TRUE(exported.count("InitWmaPro")) << KZ_WMAPRO_LIBRARY;
    forEachOutsideReference([&](const std::string& object, const Symbol& symbol) {
        EXPECT_FALSE(exported.count(symbol.name)) << baseName(object) << " links " << symbol.name;
    });
}

}  // namespace
