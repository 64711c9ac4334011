/*
 * Checks how StringToFloatDef reads a leading number and when it falls back to the caller's
 * default, with a log capture showing that only the fallback writes a line.
 */
#include "core/printer_text_utils.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"

using VxPrinterTextUtils::StringToFloatDef;

namespace {

const wchar_t kInvalid[] = L"The retVal is invalid.(VxPrinterTextUtils::StringToFloatDef)";

TEST(StringToFloatDef, ReadsTheLeadingNumber) {
    tolvar_test::LogCapture log;
    EXPECT_FLOAT_EQ(StringToFloatDef("2.5", 0.0f), 2.5f);
    // Leading spaces are skipped and reading stops at the x: -1.25 times 100 gives -125.
    EXPECT_FLOAT_EQ(StringToFloatDef("  -1.25e2xyz", 0.0f), -125.0f);
    EXPECT_FLOAT_EQ(StringToFloatDef("3abc", 9.0f), 3.0f);
    EXPECT_TRUE(log.Lines().empty());
}

TEST(StringToFloatDef, GivesTheDefaultAndLogsWhenNothingCanBeRead) {
    // 1e60 is a well-formed number but beyond a float's range of about 3.4e38, so it counts as
    // unreadable.
    for (const char* text : {"", "abc", "1e60", "-1e60"}) {
        tolvar_test::LogCapture log;
        EXPECT_FLOAT_EQ(StringToFloatDef(text, 7.5f), 7.5f) << text;
        ASSERT_EQ(log.Lines().size(), 1u) << text;
        EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, kInvalid)) << text;
    }
}

}  // namespace
