#include "process/pure/command_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace VxTolvar {
namespace portable {
namespace {

TEST(CommandRules, RefusedCharacters) {
    for (char c : std::string("%<|^&,;()!>\r\n", 13)) {
        EXPECT_TRUE(IsRefusedCommandText(std::string("run ") + c + " x")) << int(c);
    }
    EXPECT_TRUE(IsRefusedCommandText(std::string("run\0 & x", 8)));
    EXPECT_TRUE(IsRefusedCommandText(std::string(1, '\0')));
    for (const char* clean : {"", "\"C:\\Program Files\\a.exe\" -x \"two words\"", "exit 5", "a=b c:d 'q' @x ~y"}) {
        EXPECT_FALSE(IsRefusedCommandText(clean)) << clean;
    }
}

TEST(CommandRules, InterpreterLineLimit) {
    EXPECT_TRUE(FitsInterpreterLine(0));
    EXPECT_TRUE(FitsInterpreterLine(8191));
    EXPECT_FALSE(FitsInterpreterLine(8192));
    EXPECT_FALSE(FitsInterpreterLine(1 << 20));
}

TEST(CommandRules, LeadingWordRuns) {
    struct Case {
        std::wstring line;
        std::vector<std::wstring> runs;
    };
    const Case cases[] = {
        {L"C:\\Program Files\\A\\a.exe x", {L"C:\\Program", L"C:\\Program Files\\A\\a.exe", L"C:\\Program Files\\A\\a.exe x"}},
        {L"a\tb", {L"a", L"a\tb"}},
        {L"a  b", {L"a", L"a ", L"a  b"}},
        {L"a ", {L"a", L"a "}},
        {L"single", {L"single"}},
        {L"\"C:\\Program Files\\a.exe\" x", {}},
        {L"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(LeadingWordRuns(c.line), c.runs);
}

TEST(CommandRules, LeadingWordRunsStopAtTheLongestProgramPath) {
    // A line as long as CreateProcess takes, all spaces after its first word: one run per
    // character up to the bound, not a copy of the line per space.
    const std::wstring line = L"a" + std::wstring(32766, L' ');
    const auto runs = LeadingWordRuns(line);
    ASSERT_EQ(runs.size(), kLongestProgramRun);
    EXPECT_EQ(runs.back(), line.substr(0, kLongestProgramRun));
    // The whole line is a run while it fits, and only then.
    const std::wstring fits(kLongestProgramRun, L'x');
    EXPECT_EQ(LeadingWordRuns(fits), std::vector<std::wstring>{fits});
    EXPECT_TRUE(LeadingWordRuns(fits + L'x').empty());
    EXPECT_EQ(LeadingWordRuns(L"a b c", 3), (std::vector<std::wstring>{L"a", L"a b"}));
}

}  // namespace
}  // namespace portable
}  // namespace VxTolvar
