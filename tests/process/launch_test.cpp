// Process launching against real child programs (tests/process/launch/): what they were started
// with, whether the caller waited, what was refused and logged.
#include "tolvar/process/process_utils.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "launch_support.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

using launch_test::Helper;
using launch_test::ReadMarker;
using launch_test::WaitForFile;
using VxTolvar::ProcessUtils;
using tolvar_test::LogCapture;
using tolvar_test::Narrow;
using tolvar_test::TempDir;

namespace {

constexpr LOG_MESSAGE_LEVEL kError = LOG_LEVEL_ERROR;

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

std::string Ansi(const std::wstring& text) {  // test paths are plain ASCII
    return std::string(text.begin(), text.end());
}

// The helper copied into a folder whose name has a space, as installed programs often are.
std::wstring CopyIntoSpacedFolder(const TempDir& dir, const wchar_t* helper) {
    const std::wstring folder = dir.File(L"my tools");
    tolvar_test::MakeDirs(folder);
    const std::wstring copy = folder + L"\\" + helper + L".exe";
    return CopyFileW(Helper(helper).c_str(), copy.c_str(), FALSE) ? copy : L"";
}

}  // namespace

// ---- StartProcess ---------------------------------------------------------------------------

TEST(StartProcessTest, StartsShownAndReturnsWithoutWaiting) {
    TempDir dir;
    const std::wstring marker = dir.File(L"shown.txt");
    const std::wstring waitMarker = dir.File(L"waited.txt");
    std::wstring line = Quoted(Helper(L"launch_marker")) + L" " + Quoted(marker);
    ASSERT_TRUE(ProcessUtils::StartProcess(Helper(L"launch_marker").c_str(), &line[0]));
    ASSERT_TRUE(WaitForFile(marker));
    auto fields = ReadMarker(marker);
    EXPECT_EQ(fields[L"flags"], std::to_wstring(STARTF_USESHOWWINDOW));
    EXPECT_EQ(fields[L"show"], std::to_wstring(SW_SHOW));
    EXPECT_EQ(fields[L"commandline"], line);

    std::wstring waitLine = Quoted(Helper(L"launch_wait")) + L" 3000 " + Quoted(waitMarker);
    ASSERT_TRUE(ProcessUtils::StartProcess(Helper(L"launch_wait").c_str(), &waitLine[0]));
    EXPECT_FALSE(tolvar_test::PathExists(waitMarker)) << "StartProcess waited for the program";
    EXPECT_TRUE(WaitForFile(waitMarker));
}

TEST(StartProcessTest, NullCommandLineRunsTheProgramAlone) {
    // launch_exit with no arguments exits with 2; only the start matters.
    LogCapture log;
    EXPECT_TRUE(ProcessUtils::StartProcess(Helper(L"launch_exit").c_str(), nullptr));
    EXPECT_TRUE(log.Lines().empty());
}

TEST(StartProcessTest, NullApplicationFailsWithoutALogLine) {
    LogCapture log;
    std::wstring line = Quoted(Helper(L"launch_exit")) + L" 0";
    EXPECT_FALSE(ProcessUtils::StartProcess(nullptr, &line[0]));
    EXPECT_TRUE(log.Lines().empty());
}

TEST(StartProcessTest, MissingProgramLogsTheSystemCode) {
    TempDir dir;
    struct Row { std::wstring application; int code; };
    const Row rows[] = {
        {dir.File(L"missing.exe"), ERROR_FILE_NOT_FOUND},
        {dir.File(L"no folder\\missing.exe"), ERROR_PATH_NOT_FOUND},
    };
    for (const Row& row : rows) {
        LogCapture log;
        EXPECT_FALSE(ProcessUtils::StartProcess(row.application.c_str(), nullptr)) << Narrow(row.application);
        EXPECT_TRUE(log.Contains(kError, L"StartProcess failed, errorCode=" + std::to_wstring(row.code) +
                                             L"(VxTolvar::ProcessUtils::StartProcess)"))
            << Narrow(row.application);
    }
}

// ---- StartProcessWithWaitFinish -------------------------------------------------------------

TEST(StartProcessWithWaitFinishTest, WaitsForTheProgramAndIgnoresItsExitCode) {
    TempDir dir;
    const std::wstring waited = dir.File(L"waited.txt");
    const ULONGLONG before = GetTickCount64();
    EXPECT_TRUE(ProcessUtils::StartProcessWithWaitFinish(Quoted(Helper(L"launch_wait")) + L" 1500 " + Quoted(waited)));
    EXPECT_GE(GetTickCount64() - before, 1400u);
    EXPECT_TRUE(tolvar_test::PathExists(waited)) << "returned before the program ended";

    const std::wstring exited = dir.File(L"exit.txt");
    EXPECT_TRUE(ProcessUtils::StartProcessWithWaitFinish(Quoted(Helper(L"launch_exit")) + L" 9 " + Quoted(exited)));
    EXPECT_EQ(tolvar_test::ReadFileBytes(exited), "exit 9\n");
}

TEST(StartProcessWithWaitFinishTest, StartsWithoutAWindow) {
    TempDir dir;
    const std::wstring marker = dir.File(L"hidden.txt");
    ASSERT_TRUE(ProcessUtils::StartProcessWithWaitFinish(Quoted(Helper(L"launch_marker")) + L" " + Quoted(marker)));
    auto fields = ReadMarker(marker);
    EXPECT_EQ(fields[L"flags"], L"0");    // no show settings passed
    EXPECT_EQ(fields[L"console"], L"1");  // CREATE_NO_WINDOW: a console of its own...
    EXPECT_EQ(fields[L"window"], L"0");   // ...without a window
}

TEST(StartProcessWithWaitFinishTest, CommandLinesOf260CharactersOrMoreAreRefused) {
    TempDir dir;
    const std::wstring marker = dir.File(L"m.txt");
    const std::wstring base = Quoted(Helper(L"launch_marker")) + L" " + Quoted(marker);
    ASSERT_LT(base.size(), 250u);
    for (size_t length : {size_t{259}, size_t{260}, size_t{400}}) {
        DeleteFileW(marker.c_str());
        LogCapture log;
        // Trailing blanks keep the arguments the same at every length.
        const std::wstring line = base + std::wstring(length - base.size(), L' ');
        const bool fits = length < 260;
        EXPECT_EQ(ProcessUtils::StartProcessWithWaitFinish(line), fits) << length;
        EXPECT_EQ(tolvar_test::PathExists(marker), fits) << length;
        EXPECT_EQ(log.Contains(kError, L"wcscpy_s ret = " + std::to_wstring(ERANGE) +
                                           L"(VxTolvar::ProcessUtils::StartProcessWithWaitFinish)"),
                  !fits)
            << length;
    }
}

TEST(StartProcessWithWaitFinishTest, MissingProgramLogsTheSystemCode) {
    TempDir dir;
    LogCapture log;
    EXPECT_FALSE(ProcessUtils::StartProcessWithWaitFinish(Quoted(dir.File(L"missing.exe")) + L" x"));
    EXPECT_TRUE(log.Contains(kError, L"CreateProcess failed. getLastError:2"
                                     L"(VxTolvar::ProcessUtils::StartProcessWithWaitFinish)"));
}

// An unquoted path with spaces: the system tries "<dir>\my", then "<dir>\my tools\...", and runs
// the first that exists. When both exist the line is refused rather than run the wrong one.
TEST(StartProcessWithWaitFinishTest, UnquotedPathWithSpacesRunsOnlyWhenUnambiguous) {
    TempDir dir;
    const std::wstring program = CopyIntoSpacedFolder(dir, L"launch_marker");
    ASSERT_FALSE(program.empty());
    const std::wstring marker = dir.File(L"m.txt");
    const std::wstring unquoted = program + L" " + marker;  // no spaces in `marker`

    ASSERT_TRUE(ProcessUtils::StartProcessWithWaitFinish(unquoted));
    EXPECT_EQ(ReadMarker(marker)[L"image"], program);
    DeleteFileW(marker.c_str());

    // A program planted at the shorter name (the marker helper writes to its last argument).
    const std::wstring planted = dir.File(L"my.exe");
    ASSERT_TRUE(CopyFileW(Helper(L"launch_marker").c_str(), planted.c_str(), FALSE));
    {
        LogCapture log;
        EXPECT_FALSE(ProcessUtils::StartProcessWithWaitFinish(unquoted));
        EXPECT_TRUE(log.Contains(kError, L"CreateProcess refused: the unquoted program path names several files"
                                         L"(VxTolvar::ProcessUtils::StartProcessWithWaitFinish)"));
        EXPECT_FALSE(tolvar_test::PathExists(marker));
    }
    // Quoted, the program is exact and the planted one does not matter.
    LogCapture quotedLog;
    const bool quotedRan = ProcessUtils::StartProcessWithWaitFinish(Quoted(program) + L" " + marker);
    for (const std::wstring& line : quotedLog.Lines()) ADD_FAILURE() << tolvar_test::Narrow(line);
    ASSERT_TRUE(quotedRan);
    EXPECT_EQ(ReadMarker(marker)[L"image"], program);
}

// ---- ExecuteCommand -------------------------------------------------------------------------

TEST(ExecuteCommandTest, RunsHiddenWaitsAndIgnoresTheExitCode) {
    TempDir dir;
    const std::wstring waited = dir.File(L"waited.txt");
    const ULONGLONG before = GetTickCount64();
    EXPECT_EQ(ProcessUtils::ExecuteCommand(Ansi(Quoted(Helper(L"launch_wait")) + L" 1500 " + Quoted(waited))), 1);
    EXPECT_GE(GetTickCount64() - before, 1400u);
    EXPECT_TRUE(tolvar_test::PathExists(waited)) << "returned before the command ended";

    const std::wstring exited = dir.File(L"exit.txt");
    EXPECT_EQ(ProcessUtils::ExecuteCommand(Ansi(Quoted(Helper(L"launch_exit")) + L" 9 " + Quoted(exited))), 1);
    EXPECT_EQ(tolvar_test::ReadFileBytes(exited), "exit 9\n");
    EXPECT_EQ(ProcessUtils::ExecuteCommand("exit 5"), 1);  // the interpreter's own commands run too

    const std::wstring marker = dir.File(L"hidden.txt");
    EXPECT_EQ(ProcessUtils::ExecuteCommand(Ansi(Quoted(Helper(L"launch_marker")) + L" " + Quoted(marker))), 1);
    auto fields = ReadMarker(marker);
    EXPECT_EQ(fields[L"console"], L"1");
    EXPECT_EQ(fields[L"window"], L"0");
}

TEST(ExecuteCommandTest, QuotedProgramAndArgumentsWithSpacesRunAsWritten) {
    TempDir dir;
    const std::wstring program = CopyIntoSpacedFolder(dir, L"launch_exit");
    ASSERT_FALSE(program.empty());
    const std::wstring marker = dir.File(L"exit code.txt");
    EXPECT_EQ(ProcessUtils::ExecuteCommand(Ansi(Quoted(program) + L" 4 " + Quoted(marker))), 1);
    EXPECT_EQ(tolvar_test::ReadFileBytes(marker), "exit 4\n");
}

TEST(ExecuteCommandTest, RefusesInterpreterSyntaxWithoutStartingAnything) {
    TempDir dir;
    const std::wstring marker = dir.File(L"m.txt");
    const std::wstring redirected = dir.File(L"out.txt");
    const std::string run = Ansi(Quoted(Helper(L"launch_exit")) + L" 0 " + Quoted(marker));
    const std::string rows[] = {
        run + " & exit 1", run + " | more", run + " %PATH%", run + " ^x", run + " <nul",
        run + " , x", run + " ; x", run + " (x", run + " x)", run + " !x!",
        // Not in the original list, equally syntax: output redirection, line breaks, a NUL
        // that would end the text before its checked end.
        run + " >" + Ansi(Quoted(redirected)), run + "\nexit 1", run + "\r\nexit 1",
        run + std::string(1, '\0') + " & x",
    };
    for (const std::string& command : rows) {
        LogCapture log;
        EXPECT_EQ(ProcessUtils::ExecuteCommand(command), 0) << command;
        EXPECT_TRUE(log.Lines().empty()) << command;
    }
    EXPECT_FALSE(tolvar_test::PathExists(marker));
    EXPECT_FALSE(tolvar_test::PathExists(redirected));

    EXPECT_EQ(ProcessUtils::ExecuteCommand(run), 1);  // the same command, clean
    EXPECT_TRUE(tolvar_test::PathExists(marker));
}

// The interpreter takes lines of up to 8191 characters (its own path and switches included):
// one that fits runs, one character more is refused before anything starts.
TEST(ExecuteCommandTest, RefusesALineLongerThanTheInterpreterTakes) {
    TempDir dir;
    const std::wstring marker = dir.File(L"m.txt");
    char system[MAX_PATH] = {};
    ASSERT_GT(GetSystemDirectoryA(system, MAX_PATH), 0u);
    // "<system>\cmd.exe" /S /C "<command>"
    const size_t overhead = 1 + std::string(system).size() + 8 + 9 + 1;
    const std::string base = Ansi(Quoted(Helper(L"launch_exit")) + L" 0 " + Quoted(marker)) + " ";
    const std::string fits = base + std::string(8191 - overhead - base.size(), 'x');
    {
        LogCapture log;
        EXPECT_EQ(ProcessUtils::ExecuteCommand(fits + "x"), 0);
        EXPECT_TRUE(log.Contains(kError, L"command line too long: 8192 characters"
                                         L"(VxTolvar::ProcessUtils::ExecuteCommand)"));
        EXPECT_FALSE(tolvar_test::PathExists(marker));  // ExecuteCommand waits: nothing ran
        EXPECT_EQ(ProcessUtils::ExecuteCommand(base + std::string(1 << 20, 'x')), 0);
        EXPECT_EQ(log.Lines().size(), 2u);
    }
    EXPECT_EQ(ProcessUtils::ExecuteCommand(fits), 1);
    EXPECT_EQ(tolvar_test::ReadFileBytes(marker), "exit 0\n");
}

// ---- IsAdminPrivilege and CreateProcessNormal ------------------------------------------------

TEST(IsAdminPrivilegeTest, FollowsTheCallingThreadsToken) {
    const int own = ProcessUtils::IsAdminPrivilege();
    {
        launch_test::NonAdminThread nonAdmin;
        ASSERT_TRUE(nonAdmin.active());
        EXPECT_EQ(ProcessUtils::IsAdminPrivilege(), 0);
    }
    EXPECT_EQ(ProcessUtils::IsAdminPrivilege(), own);
}

TEST(CreateProcessNormalTest, NonAdminCallerGoesThroughShellExecute) {
    TempDir dir;
    const std::wstring marker = dir.File(L"normal.txt");
    std::wstring parameters = Quoted(marker);
    std::wstring folder = dir.path();
    LogCapture log;
    int result;
    {
        launch_test::NonAdminThread nonAdmin;
        ASSERT_TRUE(nonAdmin.active());
        result = ProcessUtils::CreateProcessNormal(Helper(L"launch_marker").c_str(), &parameters[0], &folder[0],
                                                   SW_SHOWMINNOACTIVE);
    }
    EXPECT_NE(result, 0);
    ASSERT_TRUE(WaitForFile(marker));
    auto fields = ReadMarker(marker);
    EXPECT_EQ(fields[L"argc"], L"2");  // `commandLine` travelled as the parameters
    EXPECT_EQ(fields[L"show"], std::to_wstring(SW_SHOWMINNOACTIVE));
    EXPECT_EQ(fields[L"folder"], folder);
    EXPECT_TRUE(log.Lines().empty());  // the shell-token path was not taken

    std::wstring none = L"";
    launch_test::NonAdminThread nonAdmin;
    EXPECT_EQ(ProcessUtils::CreateProcessNormal(dir.File(L"missing.exe").c_str(), &none[0], &folder[0], SW_SHOW), 0);
}
