#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TargetProcess.h"
#include "framework/Properties.h"

namespace {

TEST(PropertiesTest, DefaultWhenUnsetAndStoredValueWhenSet) {
    kzprop::clearAll();
    char value[PROPERTY_VALUE_MAX];
    EXPECT_EQ(3, property_get("media.decoder.cfg", value, "WAV"));
    EXPECT_STREQ("WAV", value);
    EXPECT_EQ(0, property_get("media.decoder.cfg", value, nullptr));
    EXPECT_STREQ("", value);

    kzprop::set("media.decoder.cfg", "AAC,WAV");
    EXPECT_EQ(7, property_get("media.decoder.cfg", value, "WAV"));
    EXPECT_STREQ("AAC,WAV", value);
    kzprop::unset("media.decoder.cfg");
    property_get("media.decoder.cfg", value, "x");
    EXPECT_STREQ("x", value);
}

TEST(PropertiesTest, ValuesAreCutToTheBuffer) {
    kzprop::clearAll();
    const std::string longValue(200, 'v');
    kzprop::set("k", longValue.c_str());
    char value[PROPERTY_VALUE_MAX];
    EXPECT_EQ(PROPERTY_VALUE_MAX - 1, property_get("k", value, nullptr));
    EXPECT_EQ(std::string(PROPERTY_VALUE_MAX - 1, 'v'), value);
    EXPECT_EQ(PROPERTY_VALUE_MAX - 1, property_get("unset", value, longValue.c_str()));
}

// The environment seeds the store only on first use, so a freshly started
// copy of this program, with the variable set, checks it. A new process
// image rather than a death test's fork, which would inherit this
// process's store; and a started program rather than a re-executing death
// test, which a cross build's emulator cannot follow.
TEST(PropertiesTest, EnvironmentSeedsTheStore) {
    if (getenv("KZ_PROPERTIES_SEEDED_COPY")) {
        char value[PROPERTY_VALUE_MAX];
        property_get("media.decoder.cfg", value, "none");
        EXPECT_STREQ("AAC", value);
        char other[PROPERTY_VALUE_MAX];
        property_get("other", other, "none");
        EXPECT_STREQ("1", other);
        return;
    }
    const int exitCode = kztest::runTargetProgram(
        {kztest::selfPath(), "--gtest_filter=PropertiesTest.EnvironmentSeedsTheStore"},
        {"KZ_PROPERTIES_SEEDED_COPY=1", "KZ_PROPERTIES=media.decoder.cfg=AAC;other=1"});
    EXPECT_EQ(0, exitCode);
}

}  // namespace
