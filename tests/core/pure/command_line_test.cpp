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

TEST(SplitCommandLine, TheProgramNameKeepsItsBackslashes) {
    const Case cases[] = {
        {L"\"C:\\dir\\\" x", {L"C:\\dir\\", L"x"}},     // as argv[0]: the quote closes
        {L"C:\\a\\\"b c\" d", {L"C:\\a\\b c", L"d"}},
        {L"\"C:\\Program Files\\a.exe\" \"b c\" d", {L"C:\\Program Files\\a.exe", L"b c", L"d"}},
        {L"a.exe \\\"x", {L"a.exe", L"\"x"}},          // later words follow the argument rules
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitCommandLine(c.line, FirstWord::ProgramName), c.words) << Show(c.line);
    }
    // The same text read as arguments only: the backslash escapes the quote.
    EXPECT_EQ(SplitCommandLine(L"\"C:\\dir\\\" x"), std::vector<std::wstring>{L"C:\\dir\" x"});
}

}  // namespace
}  // namespace portable
}  // namespace VxTolvar
