// The library's three named code-page rules, one table each: lossy (the system replaces what
// it cannot convert), exact (refused unless every character has a form of its own and comes
// back the same), and up to the first NUL. Written for the ANSI code page 1252 of the test
// prefix.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/text_convert.h"

namespace tc = VxTolvar::text_convert;

namespace {

TEST(TextRules, LossyExactAndUpToTheFirstNul) {
    if (GetACP() != 1252) GTEST_SKIP() << "the cases are written for code page 1252, this is " << GetACP();

    // Lossy: the whole text, NULs kept; what has no form is replaced, never refused.
    struct Lossy {
        std::wstring wide;
        std::string ansi;
    } lossy[] = {
        {L"", ""},
        {L"C:\\Caf\u00E9", "C:\\Caf\xE9"},
        {std::wstring(L"a\0b", 3), std::string("a\0b", 3)},
        {L"a\u65E5b", "a?b"},
    };
    for (const Lossy& c : lossy) {
        EXPECT_EQ(tc::ToNarrow(c.wide, CP_ACP), c.ansi) << c.ansi;
        if (c.ansi.find('?') == std::string::npos) {
            EXPECT_EQ(tc::ToWide(c.ansi, CP_ACP), c.wide) << c.ansi;
        }
    }
    EXPECT_EQ(tc::ToWide("\xC3\xA9 \xFF", CP_UTF8), L"\u00E9 \uFFFD");  // broken UTF-8 replaced

    // Exact: every character converts to a form of its own, and back to the same text.
    struct Exact {
        std::wstring wide;
        bool exact;
        std::string ansi;
    } exact[] = {
        {L"", true, ""},
        {L"C:\\Apps\\Kvo", true, "C:\\Apps\\Kvo"},
        {L"C:\\Caf\u00E9", true, "C:\\Caf\xE9"},
        {std::wstring(L"a\0b", 3), true, std::string("a\0b", 3)},
        // No look-alike ("O" for Omega, "A" for A-macron) and no "?" stands in.
        {L"C:\\\u03A9", false, ""},
        {L"C:\\\u0100pps", false, ""},
        {L"C:\\\u65E5\\x", false, ""},
        {L"bad \xD800 half", false, ""},
    };
    for (const Exact& c : exact) {
        std::string ansi = "untouched";
        EXPECT_EQ(tc::ToAnsiExact(c.wide, ansi), c.exact) << c.ansi;
        if (c.exact) {
            EXPECT_EQ(ansi, c.ansi);
        }
        EXPECT_EQ(tc::ExactAnsi(c.wide), c.ansi);
    }
    struct ExactWide {
        std::string bytes;
        unsigned int codePage;
        bool exact;
        std::wstring wide;
    } exactWide[] = {
        {"", CP_UTF8, true, L""},
        {"Gr\xC3\xBC\xC3\x9F" "e", CP_UTF8, true, L"Gr\u00FC\u00DFe"},
        {std::string("a\0b", 3), CP_UTF8, true, std::wstring(L"a\0b", 3)},
        {"\xC3", CP_UTF8, false, L""},             // cut sequence
        {"\xC0\xAF", CP_UTF8, false, L""},         // overlong "/"
        {"\xED\xA0\x80", CP_UTF8, false, L""},     // encoded surrogate
        {"Caf\xE9", CP_ACP, true, L"Caf\u00E9"},
    };
    for (const ExactWide& c : exactWide) {
        std::wstring wide = L"untouched";
        EXPECT_EQ(tc::ToWideExact(c.bytes, c.codePage, wide), c.exact) << c.bytes;
        if (c.exact) {
            EXPECT_EQ(wide, c.wide) << c.bytes;
        }
    }

    // Up to the first NUL: the text as a C string sees it, converted by the lossy rule.
    struct UpToNul {
        std::wstring wide;
        std::string ansi;
    } upToNul[] = {
        {L"", ""},
        {std::wstring(L"a\0b", 3), "a"},
        {std::wstring(L"\0b", 2), ""},
        {L"C:\\Caf\u00E9", "C:\\Caf\xE9"},
        {L"a\u65E5b", "a?b"},
    };
    for (const UpToNul& c : upToNul) {
        EXPECT_EQ(tc::ToNarrowUpToNul(c.wide, CP_ACP), c.ansi);
        EXPECT_EQ(tc::ToNarrowUpToNulOrThrow(c.wide, CP_ACP), c.ansi);
    }
    EXPECT_EQ(tc::ToWideUpToNul(std::string("Caf\xE9\0x", 6), CP_ACP), L"Caf\u00E9");
    char* copy = tc::NewNarrowCopy(L"Caf\u00E9", CP_ACP);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "Caf\xE9");
    delete[] copy;
    EXPECT_EQ(tc::NewNarrowCopy(nullptr, CP_ACP), nullptr);
}

}  // namespace
