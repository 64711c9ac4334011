// The shell-token start of CreateProcessNormal. Without a desktop shell window it must fail at
// the first step; with a stand-in shell (launch_tray) on a private desktop the whole token
// path runs. The private desktop gets its own desktop process, which needs a display driver:
// the null driver is switched on only while that desktop starts.
#include "process/process_launch_internal.h"

#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/win_handles.h"
#include "launch_support.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "tolvar/process/process_utils.h"

using launch_test::Helper;
using launch_test::ReadMarker;
using launch_test::WaitForFile;
using VxTolvar::ProcessUtils;
using tolvar_test::LogCapture;
using tolvar_test::TempDir;

namespace {

constexpr wchar_t kFindWindowFailed[] = L"FindWindow Failed: ";
constexpr wchar_t kDupOp[] = L"(VxTolvar::DupExplorerToken)";

bool HasLineLike(const LogCapture& log, const std::wstring& prefix, const std::wstring& suffix) {
    for (const auto& entry : log.Entries()) {
        const std::wstring& line = entry.line;
        if (entry.level == LOG_LEVEL_ERROR && line.size() >= prefix.size() + suffix.size() &&
            line.compare(0, prefix.size(), prefix) == 0 &&
            line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
    }
    return false;
}

// Sets HKCU\Software\Wine\Drivers "Graphics" = "null" and puts back what was there.
class NullDisplayDriver {
public:
    NullDisplayDriver() {
        if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\Drivers", 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                            nullptr, key_.put(), nullptr) != ERROR_SUCCESS) {
            key_.reset();
            return;
        }
        DWORD size = 0;
        if (RegQueryValueExW(key_.get(), L"Graphics", nullptr, &type_, nullptr, &size) == ERROR_SUCCESS) {
            previous_.resize(size);
            had_ = RegQueryValueExW(key_.get(), L"Graphics", nullptr, &type_, previous_.data(), &size) ==
                   ERROR_SUCCESS;
        }
        static const wchar_t kNull[] = L"null";
        RegSetValueExW(key_.get(), L"Graphics", 0, REG_SZ, reinterpret_cast<const BYTE*>(kNull), sizeof kNull);
    }
    ~NullDisplayDriver() {
        if (!key_) return;
        if (had_)
            RegSetValueExW(key_.get(), L"Graphics", 0, type_, previous_.data(), static_cast<DWORD>(previous_.size()));
        else
            RegDeleteValueW(key_.get(), L"Graphics");
    }
    NullDisplayDriver(const NullDisplayDriver&) = delete;
    NullDisplayDriver& operator=(const NullDisplayDriver&) = delete;

private:
    VxTolvar::win::UniqueHKey key_;
    bool had_ = false;
    DWORD type_ = REG_SZ;
    std::vector<BYTE> previous_;
};

// A private desktop with launch_tray's "Shell_TrayWnd" window on it.
class FakeShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::wstring unique = std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(GetTickCount64());
        const std::wstring readyName = L"TolvarLaunchTrayReady_" + unique;
        const std::wstring stopName = L"TolvarLaunchTrayStop_" + unique;
        ready_.reset(CreateEventW(nullptr, TRUE, FALSE, readyName.c_str()));
        stop_.reset(CreateEventW(nullptr, TRUE, FALSE, stopName.c_str()));
        ASSERT_TRUE(ready_ && stop_);

        wchar_t station[128] = {};
        ASSERT_TRUE(GetUserObjectInformationW(GetProcessWindowStation(), UOI_NAME, station, sizeof station, nullptr));
        const std::wstring desktopName = L"TolvarLaunch_" + unique;
        std::wstring desktopPath = std::wstring(station) + L"\\" + desktopName;
        {
            NullDisplayDriver driver;
            desktop_.reset(CreateDesktopW(desktopName.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr));
            ASSERT_TRUE(desktop_.valid()) << GetLastError();
            STARTUPINFOW startup = {};
            startup.cb = sizeof startup;
            startup.lpDesktop = &desktopPath[0];
            PROCESS_INFORMATION information = {};
            std::wstring line = L"\"" + Helper(L"launch_tray") + L"\" " + readyName + L" " + stopName;
            ASSERT_TRUE(CreateProcessW(Helper(L"launch_tray").c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                                       nullptr, &startup, &information));
            tray_.reset(information.hProcess);
            VxTolvar::win::UniqueHandle trayThread(information.hThread);
            trayPid_ = information.dwProcessId;
            HANDLE waits[] = {ready_.get(), tray_.get()};
            ASSERT_EQ(WaitForMultipleObjects(2, waits, FALSE, 60000), WAIT_OBJECT_0)
                << "the stand-in shell window did not come up";
        }
    }
    void TearDown() override {
        if (stop_) SetEvent(stop_.get());
        if (tray_) WaitForSingleObject(tray_.get(), 10000);
        desktop_.reset();
    }
    // Runs `work` on a thread attached to the private desktop (FindWindow looks at the calling
    // thread's desktop).
    void OnShellDesktop(const std::function<void()>& work) {
        bool attached = false;
        std::thread worker([&] {
            attached = SetThreadDesktop(desktop_.get()) != FALSE;
            if (attached) work();
        });
        worker.join();
        ASSERT_TRUE(attached);
    }

    VxTolvar::win::UniqueHandle ready_, stop_, tray_;
    DWORD trayPid_ = 0;
    VxTolvar::win::UniqueDesktop desktop_;
};

std::wstring TokenUserSid(HANDLE token) {
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return L"";
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return L"";
    VxTolvar::win::UniqueLocal owner(text);
    return text;
}

}  // namespace

// ---- no desktop shell window ------------------------------------------------------------------

TEST(ShellTokenTest, NoShellWindowLogsFindWindowFailure) {
    ASSERT_EQ(FindWindowW(L"Shell_TrayWnd", nullptr), nullptr) << "this desktop has a shell window";
    LogCapture log;
    EXPECT_FALSE(VxTolvar::DupExplorerToken());
    EXPECT_TRUE(HasLineLike(log, kFindWindowFailed, kDupOp));
}

TEST(ShellTokenTest, ElevatedCallerWithoutShellWindowStartsNothing) {
    if (!ProcessUtils::IsAdminPrivilege()) GTEST_SKIP() << "needs a caller in the Administrators group";
    ASSERT_EQ(FindWindowW(L"Shell_TrayWnd", nullptr), nullptr) << "this desktop has a shell window";
    TempDir dir;
    const std::wstring marker = dir.File(L"m.txt");
    const std::wstring program = dir.File(L"launch_marker.exe");  // a copy no other test runs
    ASSERT_TRUE(CopyFileW(Helper(L"launch_marker").c_str(), program.c_str(), FALSE));
    std::wstring line = L"\"" + program + L"\" \"" + marker + L"\"";
    LogCapture log;
    EXPECT_EQ(ProcessUtils::CreateProcessNormal(program.c_str(), &line[0], nullptr, SW_SHOW), 0);
    EXPECT_TRUE(HasLineLike(log, kFindWindowFailed, kDupOp));
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(launch_test::NothingStarted({program}, marker));  // ShellExecuteW was not tried either
}

// The check the refusals above rely on sees a started program while it runs and after it ended.
TEST(ShellTokenTest, NothingStartedSeesARunningAndAnEndedProgram) {
    TempDir dir;
    const std::wstring program = dir.File(L"launch_wait.exe");
    ASSERT_TRUE(CopyFileW(Helper(L"launch_wait").c_str(), program.c_str(), FALSE));
    const std::wstring marker = dir.File(L"done.txt");
    EXPECT_TRUE(launch_test::NothingStarted({program}, marker));
    std::wstring line = L"\"" + program + L"\" 1500 \"" + marker + L"\"";
    ASSERT_TRUE(ProcessUtils::StartProcess(program.c_str(), &line[0]));
    EXPECT_FALSE(launch_test::NothingStarted({program}, marker));  // running, no marker yet
    ASSERT_TRUE(WaitForFile(marker));
    EXPECT_FALSE(launch_test::NothingStarted({program}, marker));  // its marker is there
}

// ---- a stand-in desktop shell -----------------------------------------------------------------

TEST_F(FakeShellTest, DupExplorerTokenDuplicatesTheShellProcessToken) {
    OnShellDesktop([&] {
        LogCapture log;
        VxTolvar::win::UniqueHandle token = VxTolvar::DupExplorerToken();
        ASSERT_TRUE(token) << ::testing::PrintToString(log.Lines().size());
        EXPECT_TRUE(log.Lines().empty());

        TOKEN_TYPE type = TokenImpersonation;
        DWORD size = 0;
        ASSERT_TRUE(GetTokenInformation(token.get(), TokenType, &type, sizeof type, &size));
        EXPECT_EQ(type, TokenPrimary);
        VxTolvar::win::UniqueHandle trayToken;
        ASSERT_TRUE(OpenProcessToken(tray_.get(), TOKEN_QUERY, trayToken.put()));
        EXPECT_EQ(TokenUserSid(token.get()), TokenUserSid(trayToken.get()));
    });
}

// Wine's CreateProcessWithTokenW starts the program but ignores the token, so this shows the
// call is reached and made with the right program, command line and folder; that the program
// runs as the shell's user is for a real Windows desktop to show.
TEST_F(FakeShellTest, CreateProcessNormalElevatedStartsThroughTheShellToken) {
    if (!ProcessUtils::IsAdminPrivilege()) GTEST_SKIP() << "needs a caller in the Administrators group";
    TempDir dir;
    const std::wstring marker = dir.File(L"token.txt");
    std::wstring line = L"\"" + Helper(L"launch_marker") + L"\" \"" + marker + L"\"";
    std::wstring folder = dir.path();
    int result = 0;
    LogCapture log;
    OnShellDesktop([&] {
        result = ProcessUtils::CreateProcessNormal(Helper(L"launch_marker").c_str(), &line[0], &folder[0],
                                                   SW_SHOWMINNOACTIVE);
    });
    EXPECT_NE(result, 0);
    EXPECT_TRUE(log.Lines().empty());
    ASSERT_TRUE(WaitForFile(marker));
    auto fields = ReadMarker(marker);
    EXPECT_EQ(fields[L"commandline"], line);  // the whole command line, not parameters
    EXPECT_EQ(fields[L"folder"], folder);
    EXPECT_EQ(fields[L"show"], L"0");         // showCommand belongs to the other path only
}

TEST_F(FakeShellTest, CreateProcessNormalRefusesAnAmbiguousUnquotedLine) {
    if (!ProcessUtils::IsAdminPrivilege()) GTEST_SKIP() << "needs a caller in the Administrators group";
    TempDir dir;
    tolvar_test::MakeDirs(dir.File(L"my tools"));
    const std::wstring program = dir.File(L"my tools\\launch_marker.exe");
    ASSERT_TRUE(CopyFileW(Helper(L"launch_marker").c_str(), program.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(Helper(L"launch_marker").c_str(), dir.File(L"my.exe").c_str(), FALSE));
    const std::wstring marker = dir.File(L"m.txt");
    std::wstring line = program + L" " + marker;
    int result = 1;
    LogCapture log;
    OnShellDesktop([&] { result = ProcessUtils::CreateProcessNormal(nullptr, &line[0], nullptr, SW_SHOW); });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, L"CreateProcess refused: the unquoted program path names several files"
                                              L"(VxTolvar::ProcessUtils::CreateProcessNormal)"));
    EXPECT_TRUE(launch_test::NothingStarted({program, dir.File(L"my.exe")}, marker));
}

// ---- the checks on command texts --------------------------------------------------------------

TEST(ProgramCandidatesTest, ListsEveryLeadingRunOfWordsThatNamesAFile) {
    using VxTolvar::process_launch_detail::ProgramCandidates;
    TempDir dir;
    tolvar_test::MakeDirs(dir.File(L"a b"));
    ASSERT_TRUE(CopyFileW(Helper(L"launch_exit").c_str(), dir.File(L"a b\\c.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(Helper(L"launch_exit").c_str(), dir.File(L"a.exe").c_str(), FALSE));
    tolvar_test::MakeDirs(dir.File(L"d"));
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);

    struct Row { std::wstring line; size_t count; };
    const Row rows[] = {
        {dir.File(L"a b\\c.exe x"), 2},                  // "<dir>\a" (+.exe) and "<dir>\a b\c.exe"
        {dir.File(L"a b\\c x"), 2},                      // ".exe" added to the last one too
        {L"\"" + dir.File(L"a b\\c.exe") + L"\" x", 0},  // quoted: exact, nothing to guess
        {dir.File(L"a.exe b\\c.exe"), 1},
        {dir.File(L"d x"), 0},                           // a folder is not a program
        {L"cmd /c exit", 1},                             // found on the search path
        {L"", 0},
    };
    for (const Row& row : rows) {
        auto found = ProgramCandidates(row.line);
        EXPECT_EQ(found.size(), row.count) << tolvar_test::Narrow(row.line);
    }
    auto cmd = ProgramCandidates(L"cmd /c exit");
    ASSERT_EQ(cmd.size(), 1u);
    EXPECT_EQ(CompareStringOrdinal(cmd[0].c_str(), -1, (std::wstring(system) + L"\\cmd.exe").c_str(), -1, TRUE),
              CSTR_EQUAL);
}
