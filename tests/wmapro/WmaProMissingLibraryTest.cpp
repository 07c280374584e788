// The decoder when the WMA Pro library cannot be used: absent, or lacking an
// entry point. It never calls into the library nor reads the track, and
// start refuses with one line saying why.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "EndToEnd.h"
#include "LogCapture.h"
#include "ScriptedSource.h"
#include "WmaProTrack.h"

#ifdef KZ_WMAPRO_PARTIAL_LIBRARY
#include "FakeWmaPro.h"
#include "KzAudioDecoder.h"
#endif

using namespace android;
using kztest::ScriptedSource;
using kztest::Step;

namespace {

typedef sp<MediaSource> (*CreateFn)(const sp<MediaSource>&, const char*);

const char* const kTag = "WMAProDecoder";

#ifdef KZ_WMAPRO_PARTIAL_LIBRARY
// The library linked into this binary lacks EndWmaPro.
CreateFn plugin() { return &CreateKzAudioDecoder; }
const char* const kLoadFailure = "Find function in libkzwmapro.so lib is error \n";
const char* const kRefusal = "cannot decode: libkzwmapro.so lacks one of its entry points \n";
#else
// A copy of the plugin in a folder of its own, where no library lies beside it.
CreateFn plugin() {
    static CreateFn create = [] {
        char pattern[] = "/tmp/kz-wmapro-nolib-XXXXXX";
        const char* dir = mkdtemp(pattern);
        if (dir == nullptr) return static_cast<CreateFn>(nullptr);
        const std::string copy = std::string(dir) + "/libkz_audio.so";
        std::filesystem::copy_file(std::string(KZ_BUILD_DIR) + "/libkz_audio.so", copy);
        void* handle = dlopen(copy.c_str(), RTLD_NOW);
        std::filesystem::remove_all(dir);
        return handle ? reinterpret_cast<CreateFn>(dlsym(handle, "CreateKzAudioDecoder")) : nullptr;
    }();
    return create;
}
const char* const kLoadFailure = "open lib error \n";
const char* const kRefusal = "cannot decode: libkzwmapro.so could not be opened \n";
#endif

TEST(WmaProMissingLibraryTest, NothingIsCalledOrReadAndStartRefuses) {
    ASSERT_NE(nullptr, plugin());
#ifdef KZ_WMAPRO_PARTIAL_LIBRARY
    fakewmapro::reset();
#endif
    sp<ScriptedSource> source =
        new ScriptedSource(wmaprotest::makeFormat(wmaprotest::TrackFormat()));
    source->add(Step::buffer(wmaprotest::lengthPrefixed(std::vector<uint8_t>(36, 1))));
    kztest::LogCapture capture;
    {
        sp<MediaSource> decoder = plugin()(source, "WMAPRO");
        ASSERT_NE(nullptr, decoder.get());
        EXPECT_EQ((std::vector<std::string>{std::string("6 ") + kLoadFailure}),
                  capture.withTag(kTag));
        EXPECT_TRUE(source->reads().empty());
        int32_t channels;
        EXPECT_TRUE(decoder->getFormat()->findInt32(kKeyChannelCount, &channels));

        capture.clear();
        EXPECT_EQ(UNKNOWN_ERROR, decoder->start());
        EXPECT_EQ((std::vector<std::string>{std::string("6 ") + kRefusal}), capture.withTag(kTag));
        EXPECT_EQ(0, source->startCount());
    }
#ifdef KZ_WMAPRO_PARTIAL_LIBRARY
    EXPECT_TRUE(fakewmapro::calls().empty());
#endif
}

}  // namespace
