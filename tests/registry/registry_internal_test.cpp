// The size checks, type mapping and service-path rewrite, on values the registry never gives.
#include "registry/registry_internal.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/log_capture.h"

namespace VxTolvar {
namespace registry_detail {
namespace {

TEST(NameCapacity, TooLargeForA32BitByteCountIsLoggedPerOperation) {
    DWORD capacity = 0;
    EXPECT_TRUE(NameBufferCapacity(0, kOpGetKeyNames, capacity));
    EXPECT_EQ(capacity, 1u);
    EXPECT_TRUE(NameBufferCapacity(0x3FFFFFFE, kOpGetKeyNames, capacity));
    EXPECT_EQ(capacity, 0x3FFFFFFFu);
    for (const char* op : {kOpDeleteKey, kOpGetKeyNames, kOpGetValueNames}) {
        for (unsigned long length : {0x3FFFFFFFul, 0x7FFFFFFFul, 0xFFFFFFFFul}) {
            tolvar_test::LogCapture log;
            EXPECT_FALSE(NameBufferCapacity(length, op, capacity)) << length;
            std::wstring line = L"GetKeyInfo info value len is too large(" + std::wstring(op, op + strlen(op)) + L")";
            EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, line)) << op;
            EXPECT_EQ(log.Lines().size(), 1u);
        }
    }
    EXPECT_STREQ(kOpDeleteKey, "VxTolvar::RegistryUtils::DeleteKey");
    EXPECT_STREQ(kOpGetKeyNames, "VxTolvar::RegistryUtils::GetKeyNames");
    EXPECT_STREQ(kOpGetValueNames, "VxTolvar::RegistryUtils::GetValueNames");
}

TEST(StringSize, TextsOfAQuarterGigaCharactersAreRefusedWithTheLogLine) {
    DWORD bytes = 0;
    EXPECT_TRUE(StringDataSize(0, kOpWriteString, bytes));
    EXPECT_EQ(bytes, 2u);
    EXPECT_TRUE(StringDataSize(0x3FFFFFFE, kOpWriteString, bytes));
    EXPECT_EQ(bytes, 0x7FFFFFFEu);
    tolvar_test::LogCapture log;
    EXPECT_FALSE(StringDataSize(0x3FFFFFFF, kOpWriteString, bytes));
    EXPECT_FALSE(StringDataSize(0x40000000, kOpWriteExpandString, bytes));
    EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, L"value size error(VxTolvar::RegistryUtils::WriteString)"));
    EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, L"value size error(VxTolvar::RegistryUtils::WriteExpandString)"));
}

TEST(TypeMapping, FollowsTheTableBothWays) {
    struct {
        RegistryUtils::RegDataType type;
        DWORD registry;
    } table[] = {{RegistryUtils::RegUnknown, REG_NONE},       {RegistryUtils::RegString, REG_SZ},
                 {RegistryUtils::RegExpandString, REG_EXPAND_SZ}, {RegistryUtils::RegInteger, REG_DWORD},
                 {RegistryUtils::RegBinary, REG_BINARY},      {RegistryUtils::RegLongLong, REG_QWORD}};
    for (const auto& row : table) {
        EXPECT_EQ(ToRegistryType(row.type), row.registry);
        EXPECT_EQ(FromRegistryType(row.registry), row.type);
    }
    for (DWORD other : {DWORD{REG_MULTI_SZ}, DWORD{REG_LINK}, DWORD{REG_DWORD_BIG_ENDIAN}, DWORD{REG_RESOURCE_LIST}, DWORD{99}}) {
        EXPECT_EQ(FromRegistryType(other), RegistryUtils::RegUnknown) << other;
    }
    EXPECT_EQ(ToRegistryType(static_cast<RegistryUtils::RegDataType>(17)), static_cast<DWORD>(REG_NONE));
}

TEST(ServicePathRewrite, QuotesUnquotesAndRefuses) {
    struct {
        std::wstring text;
        bool quote;
        bool written;
        std::string narrow;
    } cases[] = {
        {L"C:\\Program Files\\a.exe", true, true, "\"C:\\Program Files\\a.exe\""},
        {L"\"C:\\x.exe\"", true, false, ""},
        {L"\"C:\\a b\\x.exe\" -k \"v w\"", false, true, "C:\\a b\\x.exe -k v w"},
        {L"C:\\x.exe", false, false, ""},
        {L"", true, true, "\"\""},
        {L"\"\"", false, false, ""},  // nothing left to write
        {std::wstring(257, L'a'), true, true, "\"" + std::string(257, 'a') + "\""},
        {std::wstring(258, L'a'), true, false, ""},
        {L"\"" + std::wstring(257, L'a') + L"\"", false, true, std::string(257, 'a')},
        {L"\"" + std::wstring(258, L'a') + L"\"", false, false, ""},  // longer than can be read
    };
    for (const auto& c : cases) {
        std::string narrow = "stale";
        EXPECT_EQ(RewriteServicePath(c.text, c.quote, narrow), c.written) << c.text.size();
        EXPECT_EQ(narrow, c.narrow);
    }
    // A character outside the ANSI code page would change the path: nothing is written.
    const std::wstring foreign = L"C:\\\u2603\u4e2d\u0915\\x.exe";
    BOOL lossy = FALSE;
    char probe[64];
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, foreign.c_str(), -1, probe, sizeof probe, nullptr, &lossy);
    std::string narrow;
    EXPECT_EQ(RewriteServicePath(foreign, true, narrow), lossy == FALSE);
}

}  // namespace
}  // namespace registry_detail
}  // namespace VxTolvar
