#include "core/pure/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace VxTolvar {
namespace portable {
namespace {

std::string Show(const std::wstring& text) { return std::string(text.begin(), text.end()); }

struct Case {
    std::wstring line;
    std::vector<std::wstring> words;
};

TEST(SplitCommandLine, ArgumentsFollowTheRunTimeQuotingRules) {
    const Case cases[] = {
        {L"prog.exe a b", {L"prog.exe", L"a", L"b"}},
        {L"  \"C:\\Program Files\\app.exe\"   --flag  ", {L"C:\\Program Files\\app.exe", L"--flag"}},
        {L"a.exe \"b c\" d", {L"a.exe", L"b c", L"d"}},
        {L"a\\\\\"b c\" d", {L"a\\b c", L"d"}},      // 2n backslashes: n, and the quote groups
        {L"a\\\"b", {L"a\"b"}},                     // 2n+1: n and a literal quote
        {L"a\\\\\\\"b", {L"a\\\"b"}},
        {L"a\\\\b", {L"a\\\\b"}},                   // not before a quote: literal
        {L"\"say \"\"hi\"\"\"", {L"say \"hi\""}},  // "" inside quotes: one quote
        {L"x \"\" y", {L"x", L"", L"y"}},           // an empty argument counts
        {L"x\"\"y", {L"xy"}},
        {L"\"\"", {L""}},
        {L"a\tb\r\nc", {L"a", L"b", L"c"}},
        {L"\"open quote runs to the end", {L"open quote runs to the end"}},
        {std::wstring(L"a b\0c d", 7), {L"a", L"b"}},  // the text ends at its first NUL
        {L"", {}},
        {L"   ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.words) << Show(c.line);
}

TEST(SplitProcessArguments, QuotesToggleAndVanishBackslashesAreOrdinary) {
    const Case cases[] = {
        {L"app.exe \"C:\\Program Files\\Vendor\\\" next", {L"app.exe", L"C:\\Program Files\\Vendor\\", L"next"}},
        {L"app x \"\" y", {L"app", L"x", L"y"}},           // a pair of quotes before a word is skipped
        {L"app a\\\"b c", {L"app", L"a\\b c"}},         // the quote opens; the space is inside
        {L"a.exe \"b c\" d", {L"a.exe", L"b c", L"d"}},
        {L"\"C:\\dir\\\" x", {L"C:\\dir\\", L"x"}},
        {L"p \"say \"\"hi\"\"\"", {L"p", L"say hi"}},     // no escape inside quotes either
        {L"p x\"\"y", {L"p", L"xy"}},                       // inside a word a pair does nothing
        {L"p \"\"\"\" \"\" b", {L"p", L"b"}},              // any number of pairs, with spaces between
        {L"p \"\"\"x y\"", {L"p", L"x y"}},                // a pair, then a quoted word
        {L"p \" \" q", {L"p", L" ", L"q"}},                  // a quoted space is a word
        {L"p a \"", {L"p", L"a"}},                          // an unclosed quote at the end: nothing
        {L"p \"open to the end", {L"p", L"open to the end"}},
        {L"p\x01" L"a\x1f" L"b\tc\r\nd", {L"p", L"a", L"b", L"c", L"d"}},  // every code up to 32 separates
        {std::wstring(L"p a\0b", 6), {L"p", L"a"}},         // the text ends at its first NUL
        {L"\"\" p a", {L"p", L"a"}},                         // also before the program name
        {L"", {}},
        {L"   ", {}},
        {L"\"\"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitProcessArguments(c.line), c.words) << Show(c.line);
}

TEST(SplitCommandLine, DiffersFromTheProcessArgumentRules) {
    // The same texts by the run-time's rules, so neither rule leaks into the other.
    EXPECT_EQ(SplitCommandLine(L"\"C:\\dir\\\" x"), std::vector<std::wstring>{L"C:\\dir\" x"});
    EXPECT_EQ(SplitCommandLine(L"x \"\" y"), (std::vector<std::wstring>{L"x", L"", L"y"}));
    EXPECT_EQ(SplitCommandLine(L"a\\\"b c"), (std::vector<std::wstring>{L"a\"b", L"c"}));
}

}  // namespace
}  // namespace portable
}  // namespace VxTolvar
