/*
 * Pins down TextUtils function by function: conversions between UTF-16, UTF-8 and the ANSI code
 * page, trimming, separating, splitting, command-line parsing and masking. Most expectations are
 * fixed texts or tables; only the ANSI ones are computed through the Windows API, as the code page
 * differs between systems. The two splitters treat empty parts differently, and their tables are
 * the place to see how.
 */
#include "tolvar/core/text_utils.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

using VxTolvar::TextUtils;

namespace {

// "Grüße, 東京 🙂" in UTF-16 and UTF-8.
const std::wstring kWide = L"Gr\u00fc\u00dfe, \u6771\u4eac \U0001F642";
// The literal is broken before "e" because a hex escape takes every hex digit that follows and
// would swallow the letter.
const std::string kUtf8 = "Gr\xc3\xbc\xc3\x9f" "e, \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x99\x82";

TEST(TextConversion, Utf8RoundTripKeepsCharactersOutsideAscii) {
    EXPECT_EQ(TextUtils::UTF8ToUnicode(kUtf8), kWide);
    EXPECT_EQ(TextUtils::UnicodeToUTF8(kWide), kUtf8);
    EXPECT_EQ(TextUtils::UTF8ToUnicode(""), L"");
    EXPECT_EQ(TextUtils::UnicodeToUTF8(L""), "");
}

TEST(TextConversion, NulStopsTheShortFormsButNotTheWholeStringForms) {
    // The length 5 keeps the NUL and "cd" in the string. The short forms stop at "ab", whereas the
    // forms that take a code page convert all five characters.
    const std::string narrow("ab\0cd", 5);
    const std::wstring wide(L"ab\0cd", 5);
    EXPECT_EQ(TextUtils::UTF8ToUnicode(narrow), L"ab");
    EXPECT_EQ(TextUtils::UnicodeToANSI(wide), "ab");
    EXPECT_EQ(TextUtils::StringToWString(narrow, CP_UTF8), wide);
    EXPECT_EQ(TextUtils::WStringToString(wide, CP_UTF8), narrow);
    EXPECT_EQ(TextUtils::StringToWString("", CP_UTF8), L"");
    EXPECT_EQ(TextUtils::WStringToString(L"", 0), "");
}

TEST(TextConversion, AnsiFollowsTheSystemCodePage) {
    // Whatever the ANSI code page is, its own conversions must agree with the system's.
    const std::wstring text = L"caf\u00e9 123";
    int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    // The size counts the terminator, so the string is one shorter. The call below is still given
    // the full size and puts its NUL on the string's own terminator.
    std::string expected(static_cast<size_t>(size - 1), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &expected[0], size, nullptr, nullptr);
    EXPECT_EQ(TextUtils::UnicodeToANSI(text), expected);
    // Code page 0 is CP_ACP, so both calls have to decode with the same page.
    EXPECT_EQ(TextUtils::ANSIToUnicode(expected), TextUtils::StringToWString(expected, 0));
    EXPECT_EQ(TextUtils::ANSIToUnicode("plain ascii"), L"plain ascii");
}

TEST(TextConversion, InvalidUtf8IsReplacedNotRefused) {
    std::wstring wide = TextUtils::UTF8ToUnicode("a\xff" "b");
    // The invalid byte becomes exactly one U+FFFD and its neighbours survive: three bytes in,
    // three characters out.
    ASSERT_EQ(wide.size(), 3u);
    EXPECT_EQ(wide[0], L'a');
    EXPECT_EQ(wide[1], 0xFFFD);
    EXPECT_EQ(wide[2], L'b');
}

TEST(TextConversion, WcharToCharOwnsANewAnsiCopy) {
    EXPECT_EQ(TextUtils::WcharToChar(nullptr), nullptr);
    std::unique_ptr<char[]> copy(TextUtils::WcharToChar(L"printer 42"));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy.get(), "printer 42");
    // Empty text still gives an allocated, terminated array; only a null pointer gives null.
    std::unique_ptr<char[]> empty(TextUtils::WcharToChar(L""));
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty.get(), "");
}

TEST(Trimming, OnlySpacesAreTrimmed) {
    // The tab is not trimmed, and it also protects whatever stands behind it: trimming stops at
    // the first character that is not a space.
    EXPECT_EQ(TextUtils::TrimSP(std::wstring(L"  \tx ")), L"\tx");
    EXPECT_EQ(TextUtils::TrimSP(std::string("  \tx ")), "\tx");
    EXPECT_EQ(TextUtils::TrimSPLeft(std::string("  a b  ")), "a b  ");
    EXPECT_EQ(TextUtils::TrimSPRight(std::wstring(L"  a b  ")), L"  a b");
    EXPECT_EQ(TextUtils::TrimSP(std::string("    ")), "");
    EXPECT_EQ(TextUtils::TrimSP(std::wstring()), L"");
}

TEST(Separating, LeftRightAndFetch) {
    EXPECT_EQ(TextUtils::SeparateLeft(L"key=value", L"="), L"key");
    EXPECT_EQ(TextUtils::SeparateRight(L"key=value", L"="), L"value");
    // Without the delimiter both sides return the whole text, so a caller cannot tell from the
    // result alone that it was missing.
    EXPECT_EQ(TextUtils::SeparateLeft(L"key=value", L"#"), L"key=value");
    EXPECT_EQ(TextUtils::SeparateRight(L"key=value", L"#"), L"key=value");
    // The delimiter is matched as a whole string and at its first occurrence, so the second "::"
    // stays in the right part.
    EXPECT_EQ(TextUtils::SeparateRight(L"a::b::c", L"::"), L"b::c");

    std::wstring rest = L"a,b,c";
    // FetchBin returns the part before the delimiter and removes both from its argument, so
    // repeated calls walk through a list. The last part has no delimiter; it is returned and
    // leaves the argument empty.
    EXPECT_EQ(TextUtils::FetchBin(rest, L","), L"a");
    EXPECT_EQ(rest, L"b,c");
    rest = L"c";
    EXPECT_EQ(TextUtils::FetchBin(rest, L","), L"c");
    EXPECT_EQ(rest, L"");

    rest = L" name = value ; x ";
    // Unlike FetchBin, Fetch trims the spaces from the returned part and from the rest, but keeps
    // those inside the rest.
    EXPECT_EQ(TextUtils::Fetch(rest, L"="), L"name");
    EXPECT_EQ(rest, L"value ; x");
}

// A run of delimiters counts as one and a trailing run adds nothing, but a leading run gives one
// empty part: ";a;;b;" becomes "", "a", "b". Empty text gives one empty part, not none.
TEST(Splitting, SplitWSkipsRunsOfDelimiters) {
    struct Case {
        std::wstring text, delimiters;
        std::vector<std::wstring> parts;
    } cases[] = {
        {L";a;;b;", L";", {L"", L"a", L"b"}},
        {L"a b\tc", L" \t", {L"a", L"b", L"c"}},
        {L"", L";", {L""}},
        {L"abc", L";", {L"abc"}},
        {L";;;", L";", {L""}},
    };
    for (const Case& c : cases) {
        // Needs to be new for each case, since SplitW appends to the vector and does not clear it,
        // as the check after the loop shows.
        std::vector<std::wstring> parts;
        TextUtils::SplitW(c.text, c.delimiters, parts);
        EXPECT_EQ(parts, c.parts) << "text: " << std::string(c.text.begin(), c.text.end());
    }
    std::vector<std::wstring> appended = {L"kept"};
    TextUtils::SplitW(L"x;y", L";", appended);
    EXPECT_EQ(appended, (std::vector<std::wstring>{L"kept", L"x", L"y"}));
}

// Here each delimiter character ends a part, so "a;;b" has three parts and "a;" two. Empty text or
// an empty delimiter set gives no parts at all, where SplitW gives one for empty text.
TEST(Splitting, StringSplitKeepsEmptyParts) {
    struct Case {
        std::string text, delimiters;
        std::vector<std::string> parts;
    } cases[] = {
        {"1,2", ",", {"1", "2"}},
        {"a;;b", ";", {"a", "", "b"}},
        {"a;", ";", {"a", ""}},
        {";a", ";", {"", "a"}},
        {"a,b;c", ",;", {"a", "b", "c"}},
        {"", ",", {}},
        {"abc", "", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> parts;
        TextUtils::StringSplit(c.text, c.delimiters, parts);
        EXPECT_EQ(parts, c.parts) << "text: " << c.text;
    }
}

// Backslashes are special only before a quote. Two and a quote give one backslash and open a
// quoted stretch, so a\\"b c" is the single argument a\b c; one and a quote give a literal quote.
// A doubled quote inside quotes stands for one quote, and a pair of quotes alone is an empty
// argument.
TEST(Splitting, ParseCmdlineFollowsTheRunTimeRules) {
    struct Case {
        std::wstring line;
        std::vector<std::wstring> arguments;
    } cases[] = {
        {L"prog.exe a b", {L"prog.exe", L"a", L"b"}},
        {L"  \"C:\\Program Files\\app.exe\"   --flag  ", {L"C:\\Program Files\\app.exe", L"--flag"}},
        {L"a\\\\\"b c\" d", {L"a\\b c", L"d"}},
        {L"a\\\"b", {L"a\"b"}},
        {L"a\\\\b", {L"a\\\\b"}},
        {L"\"say \"\"hi\"\"\"", {L"say \"hi\""}},
        {L"\"\"", {L""}},
        {L"", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::wstring> arguments;
        TextUtils::ParseCmdline(c.line, arguments);
        EXPECT_EQ(arguments, c.arguments) << "line: " << std::string(c.line.begin(), c.line.end());
    }
}

TEST(Case, ToUpperChangesOnlyAsciiLetters) {
    EXPECT_EQ(TextUtils::ToUpper(L"abc-XyZ 09 \u00e9"), L"ABC-XYZ 09 \u00e9");
}

// Up to two characters stay as they are; with three or four the first two are masked. From five
// on, the first two and last three stay and the middle is masked: eight characters give 8 - 5 = 3
// stars, five give none. The masked text keeps its length.
TEST(Masking, DesensitizationForLog) {
    struct Case {
        std::string text, masked;
    } cases[] = {
        {"", ""}, {"a", "a"}, {"ab", "ab"}, {"abc", "**c"}, {"abcd", "**cd"},
        {"abcde", "abcde"}, {"abcdef", "ab*def"}, {"abcdefgh", "ab***fgh"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextUtils::DesensitizationForLog(c.text), c.masked) << c.text;
        EXPECT_EQ(TextUtils::DesensitizationForLog(std::wstring(c.text.begin(), c.text.end())),
                  std::wstring(c.masked.begin(), c.masked.end()));
    }
}

}  // namespace
