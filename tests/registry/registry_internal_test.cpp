// The name check, size checks and type mapping, on values the registry never gives.
#include "registry/registry_internal.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/log_capture.h"

namespace VxTolvar {
namespace registry_detail {
namespace {

// The length is passed explicitly, so a NUL counts wherever it falls inside it, even as the last
// character: "ab\0" with length 3 is refused. An empty text is a valid name, a null pointer is
// not, even with length 0.
TEST(RegistryNames, OnlyTextsWithoutANulReachTheRegistry) {
    EXPECT_TRUE(IsRegistryName(L"", 0));
    EXPECT_TRUE(IsRegistryName(L"Software\\x", 10));
    EXPECT_FALSE(IsRegistryName(L"\0", 1));
    EXPECT_FALSE(IsRegistryName(L"ab\0", 3));
    EXPECT_FALSE(IsRegistryName(nullptr, 0));
    const std::wstring cut(L"Software\0x", 10);
    EXPECT_EQ(RegistryName(cut), nullptr);
    const std::wstring whole = L"Software";
    // The pointers themselves are compared: the result is the string's own buffer and not a copy,
    // so it is usable only as long as that string is.
    EXPECT_EQ(RegistryName(whole), whole.c_str());

    RegistryUtils registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    const std::wstring absolute = L"\\Software";
    // The leading backslash selects the root key as the base and is left out of the text. What
    // remains must still end in a NUL at its length, because it is handed on as a C string.
    ResolvedKey resolved = Resolve(registry, absolute);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved.base, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(std::wstring(resolved.text, resolved.length), L"Software");
    EXPECT_EQ(resolved.text[resolved.length], L'\0');
    EXPECT_FALSE(resolved.underCurrent);
    // A NUL alone, directly after the backslash, and in the middle. The trace prints the sizes 1,
    // 3 and 10, since the texts themselves would print badly.
    for (const std::wstring& refused : {std::wstring(L"\0", 1), std::wstring(L"\\\0x", 3), cut}) {
        EXPECT_FALSE(Resolve(registry, refused)) << refused.size();
    }
}

TEST(NameCapacity, TooLargeForA32BitByteCountIsLoggedPerOperation) {
    DWORD capacity = 0;
    EXPECT_TRUE(NameBufferCapacity(0, kOpGetKeyNames, capacity));
    EXPECT_EQ(capacity, 1u);
    // The capacity is the length plus one for the terminator. 0x3FFFFFFE gives 0x3FFFFFFF
    // characters, 0x7FFFFFFE bytes, and is the last length accepted. In 32 bits 0x7FFFFFFF would
    // need 0x80000000 * 2 bytes, which wraps to 0, and 0xFFFFFFFF + 1 wraps before it is even
    // doubled.
    EXPECT_TRUE(NameBufferCapacity(0x3FFFFFFE, kOpGetKeyNames, capacity));
    EXPECT_EQ(capacity, 0x3FFFFFFFu);
    for (const char* op : {kOpDeleteKey, kOpGetKeyNames, kOpGetValueNames}) {
        for (unsigned long length : {0x3FFFFFFFul, 0x7FFFFFFFul, 0xFFFFFFFFul}) {
            // A new capture for each call, so that the count of one line belongs to that call
            // alone.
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
    // Bytes are (length + 1) * 2: 0 gives 2, and 0x3FFFFFFE gives 0x7FFFFFFE. One character more
    // would make 0x80000000, past the largest signed 32-bit number. Only lengths are passed, so no
    // text of that size has to exist.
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
    // Types outside the table read as RegUnknown, which maps back to REG_NONE, so a type such as
    // REG_MULTI_SZ does not survive a trip through both functions.
    for (DWORD other : {DWORD{REG_MULTI_SZ}, DWORD{REG_LINK}, DWORD{REG_DWORD_BIG_ENDIAN}, DWORD{REG_RESOURCE_LIST}, DWORD{99}}) {
        EXPECT_EQ(FromRegistryType(other), RegistryUtils::RegUnknown) << other;
    }
    EXPECT_EQ(ToRegistryType(static_cast<RegistryUtils::RegDataType>(17)), static_cast<DWORD>(REG_NONE));
}

}  // namespace
}  // namespace registry_detail
}  // namespace VxTolvar
