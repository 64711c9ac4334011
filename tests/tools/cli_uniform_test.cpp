// Every command of the tolvar program behaves alike: --help prints its usage on stdout and
// exits 0; an unknown option is a usage error (exit 2, usage on stderr, nothing on stdout);
// --json is accepted everywhere. The commands are read from `tolvar help`, so a new command is
// covered without touching this test.
#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using tolvar_test::ChildResult;
using tolvar_test::ExeDir;
using tolvar_test::RunChild;

std::wstring Tolvar() { return ExeDir() + L"\\tolvar.exe"; }

std::wstring CmdExe() {
    wchar_t folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder) + L"\\cmd.exe";
}

struct Streams {
    ChildResult run;
    std::string out;
    std::string err;
};

// Runs tolvar with `arguments` through cmd so that stdout and stderr land in separate files.
Streams RunSplit(const std::wstring& arguments) {
    tolvar_test::TempDir dir;
    const std::wstring out = dir.File(L"out.txt");
    const std::wstring err = dir.File(L"err.txt");
    Streams s;
    s.run = RunChild(CmdExe(), L"/c \"\"" + Tolvar() + L"\" " + arguments + L" >\"" + out + L"\" 2>\"" + err + L"\"\"");
    s.out = tolvar_test::ReadFileBytes(out);
    s.err = tolvar_test::ReadFileBytes(err);
    return s;
}

std::vector<std::string> CommandNames() {
    ChildResult help = RunChild(Tolvar(), L"help");
    std::vector<std::string> names;
    std::istringstream lines(help.output);
    std::string line;
    bool inCommands = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("commands", 0) == 0) {
            inCommands = true;
        } else if (inCommands && line.rfind("  ", 0) == 0) {
            names.push_back(line.substr(2, line.find(' ', 2) - 2));
        } else if (inCommands) {
            break;
        }
    }
    return names;
}

TEST(TolvarProgram, HelpListsCommandsAndExitCodes) {
    ChildResult help = RunChild(Tolvar(), L"help");
    ASSERT_TRUE(help.started);
    EXPECT_EQ(help.exitCode, 0u);
    EXPECT_NE(help.output.find("exit codes: 0 done, 1 refused or failed, 2 usage error"), std::string::npos);
    EXPECT_GE(CommandNames().size(), 3u) << help.output;
}

TEST(TolvarProgram, EveryCommandHasHelpAndRefusesUnknownOptions) {
    for (const std::string& name : CommandNames()) {
        const std::wstring wide(name.begin(), name.end());
        SCOPED_TRACE(name);

        Streams help = RunSplit(wide + L" --help");
        ASSERT_TRUE(help.run.started);
        EXPECT_EQ(help.run.exitCode, 0u);
        EXPECT_EQ(help.out.rfind("usage: tolvar " + name, 0), 0u) << help.out;
        EXPECT_EQ(help.err, "");

        Streams bad = RunSplit(wide + L" --no-such-option");
        EXPECT_EQ(bad.run.exitCode, 2u);
        EXPECT_EQ(bad.out, "");
        EXPECT_NE(bad.err.find("usage: tolvar " + name), std::string::npos) << bad.err;
    }
}

TEST(TolvarProgram, UnknownCommandIsAUsageError) {
    Streams s = RunSplit(L"no-such-command");
    EXPECT_EQ(s.run.exitCode, 2u);
    EXPECT_EQ(s.out, "");
    EXPECT_NE(s.err.find("unknown command"), std::string::npos);
}

// Arguments come from the wide command line: a path no ANSI code page can write reaches the
// command whole.
TEST(TolvarProgram, TakesPathsOutsideTheAnsiCodePage) {
    tolvar_test::TempDir dir;
    const std::wstring name = L"\u03a9\u03bc\u03ad\u03b3\u03b1-\u65e5\u672c-\u0416";
    const std::wstring folder = dir.File(name);
    ASSERT_TRUE(tolvar_test::MakeDirs(folder));
    const std::wstring file = folder + L"\\Tolvar.dll";
    ASSERT_TRUE(CopyFileW((ExeDir() + L"\\Tolvar.dll").c_str(), file.c_str(), FALSE));
    ChildResult r = RunChild(Tolvar(), L"version --json \"" + file + L"\"");
    EXPECT_EQ(r.exitCode, 0u) << r.output;
    EXPECT_NE(r.output.find(tolvar_test::Narrow(name) + "\\\\Tolvar.dll\""), std::string::npos) << r.output;
}

}  // namespace
