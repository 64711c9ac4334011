/*
 * Runs the StringUtil functions on small texts and compares narrow and wide variants, mostly from
 * the same table. Classification and case changes are held to ASCII, so digits and letters of
 * other scripts must be rejected or left as they are. The conversions are checked against
 * TextUtils and against fixed UTF-8 bytes.
 */
#include "tolvar/core/string_util.h"

#include <gtest/gtest.h>

#include <memory>

#include "tolvar/core/text_utils.h"

using VxTolvar::StringUtil;

namespace {

TEST(StringUtil, IsNumber) {
    struct Case {
        const char* text;
        bool number;
    } cases[] = {{"", false}, {"0123", true}, {"12a", false}, {"-1", false}, {" 1", false}, {"7", true}};
    for (const Case& c : cases) {
        EXPECT_EQ(StringUtil::IsNumber(c.text), c.number) << c.text;
        // Widening character by character is enough here because the table holds only ASCII; the
        // test of non-ASCII digits stands apart below.
        std::string s(c.text);
        EXPECT_EQ(StringUtil::IsNumberW(std::wstring(s.begin(), s.end())), c.number) << c.text;
    }
    EXPECT_FALSE(StringUtil::IsNumberW(L"\u0661\u0662"));  // Arabic-Indic digits are not 0-9
}

TEST(StringUtil, CaseChangesOnlyAscii) {
    // The byte 0xE9 must come through unchanged, so the result may not depend on a locale that
    // knows it as a letter.
    EXPECT_EQ(StringUtil::UpperCase(std::string("abc-Z\xe9")), "ABC-Z\xe9");
    EXPECT_EQ(StringUtil::LowerCase(std::string("ABC-z")), "abc-z");
    EXPECT_EQ(StringUtil::LowerCase(std::wstring(L"ABC \u00c9")), L"abc \u00c9");
    EXPECT_EQ(StringUtil::UpperCase(std::wstring(L"abc \u00e9")), L"ABC \u00e9");
}

TEST(StringUtil, IsIpLegal) {
    struct Case {
        const char* text;
        bool legal;
    } cases[] = {
        {"192.168.1.1", true}, {"1.0.0.0", true},   {"255.255.255.255", true}, {"10.007.07.7", true},
        {"0.1.2.3", false},    {"256.1.1.1", false}, {"1.2.3", false},         {"1.2.3.4.5", false},
        {"01.2.3.4", false},   {"1.2.3.256", false}, {"1.2.3.0007", false},    {"", false},
        {" 1.2.3.4", false},   {"1.2.3.4 ", false},  {"a.b.c.d", false},       {"1..2.3", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StringUtil::IsIpLegal(std::string(c.text)), c.legal) << c.text;
        std::string s(c.text);
        EXPECT_EQ(StringUtil::IsIpLegal(std::wstring(s.begin(), s.end())), c.legal) << c.text;
    }
    EXPECT_FALSE(StringUtil::IsIpLegal(std::wstring(L"1.2.3.\u0664")));
}

TEST(StringUtil, StartWith) {
    // An empty prefix matches any text; a prefix longer than the text never does.
    EXPECT_TRUE(StringUtil::StartWith(std::string("printer"), std::string("")));
    EXPECT_TRUE(StringUtil::StartWith(std::string("printer"), std::string("print")));
    EXPECT_FALSE(StringUtil::StartWith(std::string("printer"), std::string("Print")));
    EXPECT_FALSE(StringUtil::StartWith(std::string("pr"), std::string("print")));
    EXPECT_TRUE(StringUtil::StartWith(std::wstring(L"\\\\?\\C:"), std::wstring(L"\\\\?\\")));
    EXPECT_FALSE(StringUtil::StartWith(std::wstring(L""), std::wstring(L"a")));
}

TEST(StringUtil, ConversionsMatchTextUtils) {
    const std::string utf8 = "\xe6\x9d\xb1\xe4\xba\xac";
    EXPECT_EQ(StringUtil::UTF8ToUnicode(utf8), VxTolvar::TextUtils::UTF8ToUnicode(utf8));
    EXPECT_EQ(StringUtil::UnicodeToUTF8(L"\u6771\u4eac"), utf8);
    // The result is an array the caller owns, hence the array form of unique_ptr, which releases
    // it with delete[]. A null input gives null, not an empty copy.
    std::unique_ptr<char[]> copy(StringUtil::WcharToChar(L"x"));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy.get(), "x");
    EXPECT_EQ(StringUtil::WcharToChar(nullptr), nullptr);
}

}  // namespace
