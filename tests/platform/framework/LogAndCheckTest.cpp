/*
 * Checks the text that logging and failed checks produce, and the number formatting of AString.
 * Lines are observed in two ways: a capture object receives them inside the process, and death
 * tests match the stderr of a child process. The minimum level is shared by the process, so a test
 * that changes it in the parent sets it again afterwards.
 */
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "framework/Check.h"
#include "framework/Errors.h"
#include "framework/Log.h"

// Both values appear in the output of a failed check, so the patterns in the death tests must
// change along with them.
#define LOG_TAG "CheckedThing"
#define KZ_CHECK_SOURCE "frameworks/av/media/libstagefright/kzaudiodecoder/thing/Thing"

namespace {

TEST(LogTest, SinkReceivesEveryLineWithPriorityAndTag) {
    kztest::LogCapture capture;
    kzlog::setMinPriority(KZ_LOG_ERROR);  // the level filters stderr only
    __android_log_print(KZ_LOG_DEBUG, "A", "x=%d", 3);
    __android_log_print(KZ_LOG_ERROR, "B", "%s", "bad");
    // Later tests in this process would otherwise run at the error level.
    kzlog::setMinPriority(KZ_LOG_WARN);
    ASSERT_EQ(2u, capture.lines().size());
    EXPECT_TRUE(capture.contains(KZ_LOG_DEBUG, "A", "x=3"));
    EXPECT_TRUE(capture.contains(KZ_LOG_ERROR, "B", "bad"));
}

// The pattern is anchored at both ends, so the hidden debug line would break the match. The last
// message brings its own newline and must still end in just one.
TEST(LogDeathTest, StderrLinesCarryLetterAndTagAtOrAboveTheLevel) {
    EXPECT_EXIT(
        {
            kzlog::setMinPriority(KZ_LOG_INFO);
            __android_log_print(KZ_LOG_DEBUG, "T", "hidden");
            __android_log_print(KZ_LOG_INFO, "KzAudioDecoderInterface",
                                "kz_audio return WAV decoder");
            __android_log_print(KZ_LOG_WARN, "T", "warned");
            __android_log_print(KZ_LOG_INFO, "AACDecoder", "Try Faad Decoder.\n");
            exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^I/KzAudioDecoderInterface: kz_audio return WAV decoder\nW/T: warned\n"
        "I/AACDecoder: Try Faad Decoder\\.\n$");
}

TEST(CheckDeathTest, CheckNamesTheSourceLineAndExpression) {
    kztest::printAssertConditions();
    const bool started = true;
    // The line number is the macro's argument, not the place of this call.
    EXPECT_DEATH(CHECK_AT(106, !started),
                 "condition: !\\(!started\\)\nF/CheckedThing: "
                 "frameworks/av/media/libstagefright/kzaudiodecoder/thing/Thing:106 "
                 "CHECK\\(!started\\) failed\\.");
}

TEST(AStringTest, AppendsIntegersOfEveryWidth) {
    android::AString s("v=");
    // 1 << 40 is 1099511627776, which needs 64 bits, and the uint8_t must print as 255, not as a
    // character.
    s.append(static_cast<long>(-7)).append(" ").append(static_cast<unsigned long long>(1) << 40);
    s.append(" ").append(static_cast<uint8_t>(255)).append(" ").append(INT64_MIN);
    EXPECT_STREQ("v=-7 1099511627776 255 -9223372036854775808", s.c_str());
}

TEST(CheckDeathTest, CheckEqAppendsBothValues) {
    kztest::printAssertConditions();
    auto status = [] { return static_cast<android::status_t>(-12); };
    // The expression is passed as text, so its uneven spacing must come out unchanged.
    EXPECT_DEATH(CHECK_EQ_AT(273, "CHECK_EQ( status(),(status_t)OK)", status(),
                             (android::status_t)android::OK),
                 "condition: \\(null\\)\nF/CheckedThing: "
                 "frameworks/av/media/libstagefright/kzaudiodecoder/thing/Thing:273 "
                 "CHECK_EQ\\( status\\(\\),\\(status_t\\)OK\\) failed: -12 vs\\. 0");
}

}  // namespace
