// The library's log line helpers leave the caller's last error as it was, whatever the parts
// of the line are (building the text goes through stream and locale calls).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/log.h"
#include "support/log_capture.h"

namespace {

TEST(LogLine, KeepsTheLastErrorAndWritesOneLine) {
    tolvar_test::LogCapture log;
    SetLastError(ERROR_SHARING_VIOLATION);
    VxTolvar::LogError("VxTolvar::Test::Op", "open failed: ", std::wstring(L"C:\\x \u00e9.txt"), " code ", 32,
                       " size ", 1.5);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    SetLastError(ERROR_ACCESS_DENIED);
    VxTolvar::LogInfo("VxTolvar::Test::Op", std::string("narrow"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ASSERT_EQ(log.Lines().size(), 2u);
}

TEST(Guarded, TurnsAnEscapingExceptionIntoTheFailureResultAndOneLine) {
    tolvar_test::LogCapture log;
    EXPECT_EQ(VxTolvar::Guarded("VxTolvar::Test::Alloc", -1, []() -> int { throw std::bad_alloc(); }), -1);
    EXPECT_EQ(VxTolvar::Guarded("VxTolvar::Test::Ok", -1, [] { return 7; }), 7);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, L"out of memory(VxTolvar::Test::Alloc)"));
}

}  // namespace
