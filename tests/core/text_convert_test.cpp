// The up-to-NUL conversions convert once, straight into the result: they must give exactly
// what converting the terminated text and cutting at its first NUL gives, for valid, invalid
// and truncated input alike.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tolvar/core/text_utils.h"

using VxTolvar::TextUtils;

namespace {

// The reference for the narrow-to-wide direction: measure, convert with the terminator, then let
// the pointer constructor cut at the first NUL.
std::wstring WideThroughTerminator(const std::string& text, UINT codePage) {
    // With length -1 the input ends at its first NUL and the size counts the terminator: "ab\0cd"
    // gives 3.
    int size = MultiByteToWideChar(codePage, 0, text.c_str(), -1, nullptr, 0);
    if (size <= 0) return std::wstring();
    // One element more than needed, all zero, so the buffer ends in a NUL whatever the second call
    // writes.
    std::vector<wchar_t> buffer(static_cast<size_t>(size) + 1, L'\0');
    MultiByteToWideChar(codePage, 0, text.c_str(), -1, buffer.data(), size);
    return std::wstring(buffer.data());
}

std::string NarrowThroughTerminator(const std::wstring& text, UINT codePage) {
    // The last two arguments have to be null for CP_UTF8; Windows refuses the call otherwise.
    int size = WideCharToMultiByte(codePage, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string();
    std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
    WideCharToMultiByte(codePage, 0, text.c_str(), -1, buffer.data(), size, nullptr, nullptr);
    return std::string(buffer.data());
}

TEST(UpToNulConversions, SameResultsAsConvertingTheTerminatedText) {
    // Texts with an embedded NUL are built with an explicit length, since a plain literal would
    // end there. In "\xe6\0tail" the NUL also cuts a three-byte sequence after its lead byte.
    const std::vector<std::string> narrow = {
        "", "abc", std::string("ab\0cd", 5), std::string("\0x", 2), "Gr\xc3\xbc\xc3\x9f" "e \xe6\x9d\xb1",
        "\xe6\x9d",            // truncated sequence at the end
        "\x80 lone continuation", "\xc0\xaf overlong", "\xf0\x9f\x98\x80 emoji", "\xed\xa0\x80 surrogate",
        std::string("\xe6\0tail", 6), "\xff\xfe", std::string(100000, 'x') + "\xc3\xa9",
        std::string(37, 'x') + std::string(1, '\0') + "after the NUL, in a later block",
    };
    for (const std::string& text : narrow) {
        // A failure prints the size, not the text, which may be invalid or 100000 characters long.
        EXPECT_EQ(TextUtils::UTF8ToUnicode(text), WideThroughTerminator(text, CP_UTF8)) << text.size();
        EXPECT_EQ(TextUtils::ANSIToUnicode(text), WideThroughTerminator(text, CP_ACP)) << text.size();
    }
    // The same kinds of input in UTF-16: unpaired surrogates at the end, at the start and just
    // before a NUL, and a NUL behind 21 ordinary characters.
    const std::vector<std::wstring> wide = {
        L"", L"abc", std::wstring(L"ab\0cd", 5), L"Gr\u00fc\u00dfe \u6771\u4eac", L"\U0001F600",
        L"a\xd800",  // lone high surrogate at the end
        L"\xdc00" L"b", std::wstring(L"\xd800\0z", 3), L"\u20ac\u0100 not in every ANSI page",
        std::wstring(100000, L'y') + L"\u00e9",
        std::wstring(21, L'y') + std::wstring(1, L'\0') + L"after the NUL, in a later block",
    };
    for (const std::wstring& text : wide) {
        EXPECT_EQ(TextUtils::UnicodeToUTF8(text), NarrowThroughTerminator(text, CP_UTF8)) << text.size();
        // Characters the ANSI page lacks get a substitute that depends on the system, so the
        // expected text is computed with the same page instead of being written down.
        EXPECT_EQ(TextUtils::UnicodeToANSI(text), NarrowThroughTerminator(text, CP_ACP)) << text.size();
    }
}

}  // namespace
