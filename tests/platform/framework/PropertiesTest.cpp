/*
 * Checks the property store through property_get: whether the stored value or the caller's default
 * comes back, the length returned with it, and the cut to the buffer's size. The store outlives a
 * single test, so the tests that run in this process clear it before they read. Seeding from the
 * environment is checked in a child process, which reports its result by exit code.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "framework/Properties.h"

namespace {

TEST(PropertiesTest, DefaultWhenUnsetAndStoredValueWhenSet) {
    kzprop::clearAll();
    char value[PROPERTY_VALUE_MAX];
    // The return value is the length of the text written, 3 for WAV; a null default gives an empty
    // string and 0.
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

    // An empty value reads as an unset one.
    kzprop::set("media.decoder.cfg", "");
    EXPECT_EQ(3, property_get("media.decoder.cfg", value, "WAV"));
    EXPECT_STREQ("WAV", value);
    EXPECT_EQ(0, property_get("media.decoder.cfg", value, nullptr));
    EXPECT_STREQ("", value);
}

TEST(PropertiesTest, ValuesAreCutToTheBuffer) {
    kzprop::clearAll();
    const std::string longValue(200, 'v');
    kzprop::set("k", longValue.c_str());
    char value[PROPERTY_VALUE_MAX];
    EXPECT_EQ(PROPERTY_VALUE_MAX - 1, property_get("k", value, nullptr));
    EXPECT_EQ(std::string(PROPERTY_VALUE_MAX - 1, 'v'), value);
    // A default is cut like a stored value, with one place kept for the terminator.
    EXPECT_EQ(PROPERTY_VALUE_MAX - 1, property_get("unset", value, longValue.c_str()));
}

// The environment seeds the store only on first use, so check it in a
// freshly started child process.
TEST(PropertiesDeathTest, EnvironmentSeedsTheStore) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process image
    EXPECT_EXIT(
        {
            setenv("KZ_PROPERTIES", "media.decoder.cfg=AAC;other=1", 1);
            char value[PROPERTY_VALUE_MAX];
            property_get("media.decoder.cfg", value, "none");
            char other[PROPERTY_VALUE_MAX];
            property_get("other", other, "none");
            exit(std::string(value) == "AAC" && std::string(other) == "1" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
