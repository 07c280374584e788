// The names the plugin looks up at run time: the WMA Pro decoder resolves
// the library's four entry points and nothing else, and no other decoder
// looks anything up. This binary puts its own dlsym before the C library's,
// records each name asked for and hands the lookup on.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "KzAudioDecoder.h"
#include "ScriptedSource.h"
#include "WmaProTrack.h"
#include "framework/Properties.h"

namespace {

std::vector<std::string>& lookedUp() {
    static std::vector<std::string> names;
    return names;
}

}  // namespace

extern "C" void* dlsym(void* handle, const char* name) {
    typedef void* (*DlsymFn)(void*, const char*);
    static const DlsymFn real =
        reinterpret_cast<DlsymFn>(dlvsym(RTLD_NEXT, "dlsym", KZ_DLSYM_VERSION));
    lookedUp().push_back(name);
    return real ? real(handle, name) : nullptr;
}

namespace {

using android::MediaSource;
using android::sp;

std::vector<std::string> lookupsWhileMaking(const char* decoderName) {
    kzprop::clearAll();
    sp<kztest::ScriptedSource> source =
        new kztest::ScriptedSource(wmaprotest::makeFormat(wmaprotest::TrackFormat()));
    source->add(kztest::Step::buffer(wmaprotest::lengthPrefixed(std::vector<uint8_t>(36, 1))));
    lookedUp().clear();
    {
        sp<MediaSource> decoder = CreateKzAudioDecoder(source, decoderName);
        EXPECT_NE(nullptr, decoder.get()) << decoderName;
        if (decoder != nullptr && decoder->start() == android::OK) decoder->stop();
    }
    return lookedUp();
}

TEST(WmaProLookup, TheFourEntryPointsAndNothingElse) {
    const std::vector<std::string> names = lookupsWhileMaking("WMAPRO");
    EXPECT_EQ(
        (std::multiset<std::string>{"InitWmaPro", "DecodeWmaPro", "EndWmaPro", "SetAudioStreamNo"}),
        std::multiset<std::string>(names.begin(), names.end()));
    for (const char* other : {"WMA", "WAV", "AAC"}) {
        EXPECT_TRUE(lookupsWhileMaking(other).empty()) << other;
    }
}

}  // namespace
