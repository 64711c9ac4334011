// Starting programs: shown, hidden and waited for, through the command interpreter, and as the
// signed-in user; plus the administrator test that the last one depends on.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "core/win_handles.h"
#include "process/process_launch_internal.h"
#include "process/pure/command_rules.h"
#include "tolvar/core/safe_string.h"
#include "tolvar/process/process_utils.h"

namespace VxTolvar {

namespace {

constexpr DWORD kPathCapacity = 260;           // MAX_PATH buffers
constexpr size_t kWaitCommandCapacity = 260;   // StartProcessWithWaitFinish's copy of the line
// These sizes hold with 8-byte pointers, so a 32-bit build stops here.
static_assert(sizeof(STARTUPINFOW) == 104 && sizeof(STARTUPINFOA) == 104, "STARTUPINFO layout");

constexpr char kStartProcessOp[] = "VxTolvar::ProcessUtils::StartProcess";
constexpr char kWaitFinishOp[] = "VxTolvar::ProcessUtils::StartProcessWithWaitFinish";
constexpr char kExecuteCommandOp[] = "VxTolvar::ProcessUtils::ExecuteCommand";
constexpr char kCreateNormalOp[] = "VxTolvar::ProcessUtils::CreateProcessNormal";
constexpr char kDupTokenOp[] = "VxTolvar::DupExplorerToken";
constexpr char kAmbiguousProgram[] = "CreateProcess refused: the unquoted program path names several files";

// Owns both handles CreateProcess hands back.
struct StartedProcess {
    win::UniqueHandle process;
    win::UniqueHandle thread;
    // Takes over both handles. Closing them does not end the started program; it just gives up
    // this process's references to it.
    explicit StartedProcess(const PROCESS_INFORMATION& info) : process(info.hProcess), thread(info.hThread) {}
};

using CreateProcessWithTokenWFn = BOOL(WINAPI*)(HANDLE token, DWORD logonFlags, LPCWSTR application,
                                                 LPWSTR commandLine, DWORD creationFlags, LPVOID environment,
                                                 LPCWSTR currentDirectory, LPSTARTUPINFOW startup,
                                                 LPPROCESS_INFORMATION information);

// With no program named apart, CreateProcess tries every leading run of words of an unquoted
// line, shortest first, so "C:\Program Files\A\a.exe" would start a planted "C:\Program.exe".
// Only a line where that choice is ambiguous is refused; a single match is what would run.
bool IsAmbiguousCommandLine(const wchar_t* commandLine) {
    // A null line counts as unambiguous. One candidate, or none, lets the call go on to
    // CreateProcess, which then reports a missing program itself.
    return commandLine && process_launch_detail::ProgramCandidates(commandLine).size() > 1;
}

// Asks for at least 6.0 with service pack 0. The three fields are compared as one version, major
// first, so 10.0 passes on its major number and 6.1 on its minor one.
bool IsVistaOrLater() {
    OSVERSIONINFOEXW version = {};
    version.dwOSVersionInfoSize = sizeof version;
    version.dwMajorVersion = 6;
    version.dwMinorVersion = 0;
    version.wServicePackMajor = 0;
    DWORDLONG conditions = 0;
    // Each call adds one field's condition to the mask so far, so its result must be passed on to
    // the next.
    conditions = VerSetConditionMask(conditions, VER_MAJORVERSION, VER_GREATER_EQUAL);
    conditions = VerSetConditionMask(conditions, VER_MINORVERSION, VER_GREATER_EQUAL);
    conditions = VerSetConditionMask(conditions, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&version, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR,
                              conditions) != FALSE;
}

// The shell token path of CreateProcessNormal.
int CreateProcessAsShellUser(const wchar_t* application, wchar_t* commandLine, wchar_t* currentDirectory) {
    win::UniqueHandle token = DupExplorerToken();
    if (!token) return 0;

    wchar_t advapiPath[kPathCapacity] = {};
    UINT length = GetSystemDirectoryW(advapiPath, kPathCapacity);
    // A length at or above the capacity is the size that would have been needed, and the buffer
    // then holds no usable path.
    if (length == 0 || length >= kPathCapacity) return 0;
    // The full system path keeps the library search order, which may include the application's or
    // current folder, out of the load.
    if (VxSafe::wcscat_s(advapiPath, kPathCapacity, L"\\ADVAPI32.dll") != 0) return 0;

    // Loaded once and kept for the life of the process; a failed first load stays failed.
    static const HMODULE advapi = LoadLibraryW(advapiPath);
    if (!advapi) return 0;
    auto createWithToken = reinterpret_cast<CreateProcessWithTokenWFn>(
        reinterpret_cast<void*>(GetProcAddress(advapi, "CreateProcessWithTokenW")));
    if (!createWithToken) return 0;

    // Checked when no application is given, because then CreateProcessWithTokenW has to find the
    // program in the command line itself.
    if (!application && IsAmbiguousCommandLine(commandLine)) {
        LogError(kCreateNormalOp, kAmbiguousProgram);
        return 0;
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION information = {};
    // Loads the shell user's profile, and with a null environment the program gets that user's
    // variables instead of this process's. Window state is left at the defaults, as the startup
    // structure sets no flags.
    BOOL started = createWithToken(token.get(), LOGON_WITH_PROFILE, application, commandLine,
                                   NORMAL_PRIORITY_CLASS, nullptr, currentDirectory, &startup, &information);
    if (started) {
        StartedProcess owned(information);  // closes both handles
    }
    return started;
}

}  // namespace

namespace process_launch_detail {

// For `C:\Program Files\A\a.exe` the runs are `C:\Program` and the whole line. SearchPathW adds
// ".exe" to the first, so if `C:\Program.exe` exists the result has two entries and the line is
// refused; without that file it has one.
std::vector<std::wstring> ProgramCandidates(const std::wstring& commandLine) {
    std::vector<std::wstring> found;
    for (const std::wstring& name : portable::LeadingWordRuns(commandLine)) {
        wchar_t full[kPathCapacity];
        DWORD length = SearchPathW(nullptr, name.c_str(), L".exe", kPathCapacity, full, nullptr);
        // Zero means not found. A length at or above the capacity means the path did not fit, and
        // `full` must not be read.
        if (length == 0 || length >= kPathCapacity) continue;
        DWORD attributes = GetFileAttributesW(full);
        // SearchPathW can also find a folder, which cannot be started and must not count as a
        // candidate.
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        bool known = false;
        for (const std::wstring& other : found) {
            // Several runs may resolve to one file. Counting it twice would make a clear line look
            // ambiguous, so paths are compared ordinally and without regard to case.
            known = known || CompareStringOrdinal(other.c_str(), -1, full, -1, TRUE) == CSTR_EQUAL;
        }
        if (!known) found.emplace_back(full);
    }
    return found;
}

}  // namespace process_launch_detail

win::UniqueHandle DupExplorerToken() {
    HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
    if (!tray) {
        LogError(kDupTokenOp, "FindWindow Failed: ", GetLastError());
        return {};
    }
    // Stays 0 if the window disappears between the two calls, which the test below catches.
    DWORD shellPid = 0;
    GetWindowThreadProcessId(tray, &shellPid);
    if (shellPid == 0) {
        LogError(kDupTokenOp, "GetWindowThreadProcessId Failed: ", GetLastError());
        return {};
    }
    win::UniqueHandle shell(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, shellPid));
    if (!shell) {
        LogError(kDupTokenOp, "OpenProcess Failed: ", GetLastError());
        return {};
    }
    win::UniqueHandle shellToken;
    // Duplicating is all that is done with this token, so no further right is asked for.
    if (!OpenProcessToken(shell.get(), TOKEN_DUPLICATE, shellToken.put())) {
        LogError(kDupTokenOp, "OpenProcessToken Failed: ", GetLastError());
        return {};
    }
    shell.reset();
    win::UniqueHandle primary;
    // CreateProcessWithTokenW needs a primary token, and the copy carries the full access that the
    // shell's handle was not opened with.
    if (!DuplicateTokenEx(shellToken.get(), TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenPrimary,
                          primary.put())) {
        LogError(kDupTokenOp, "DuplicateTokenEx Failed: ", GetLastError());
        return {};
    }
    return primary;
}

// Returns as soon as the process is created and does not wait for it. The application is required
// and names the program exactly, so no ambiguity check is needed. CreateProcessW may write into
// `commandLine`, so it must be modifiable memory.
bool ProcessUtils::StartProcess(const wchar_t* application, wchar_t* commandLine) {
    if (!application) return false;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    // Without this flag wShowWindow is ignored.
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION information = {};
    if (!CreateProcessW(application, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &information)) {
        LogError(kStartProcessOp, "StartProcess failed, errorCode=", GetLastError());
        return false;
    }
    StartedProcess owned(information);
    return true;
}

bool ProcessUtils::StartProcessWithWaitFinish(std::wstring commandLine) {
    // CreateProcessW may modify the line it gets, so it needs a writable copy. The copy holds 259
    // characters and the terminator; a longer line is refused, not cut.
    wchar_t buffer[kWaitCommandCapacity];
    VxSafe::errno_t copied = VxSafe::wcscpy_s(buffer, kWaitCommandCapacity, commandLine.c_str());
    if (copied != 0) {
        LogError(kWaitFinishOp, "wcscpy_s ret = ", copied);
        return false;
    }
    // Tests the same buffer that is started below, so what is checked is what runs.
    if (IsAmbiguousCommandLine(buffer)) {
        LogError(kWaitFinishOp, kAmbiguousProgram);
        return false;
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION information = {};
    if (!CreateProcessW(nullptr, buffer, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &information)) {
        LogError(kWaitFinishOp, "CreateProcess failed. getLastError:", GetLastError());
        return false;
    }
    StartedProcess owned(information);
    // Blocks the calling thread without limit until the program exits; processes it started itself
    // are not waited for. The exit code is not read, so true means finished, not successful.
    if (WaitForSingleObject(owned.process.get(), INFINITE) == WAIT_FAILED) {
        LogError(kWaitFinishOp, "WaitForSingleObject failed. getLastError:", GetLastError());
        return false;
    }
    return true;
}

int ProcessUtils::ExecuteCommand(std::string command) {
    // Must come first, as the text is pasted into the interpreter's line below, where these
    // characters would act as syntax.
    if (portable::IsRefusedCommandText(command)) return 0;

    // The interpreter of the running system, named exactly: a fixed "C:\Windows" may be missing,
    // or a folder anyone can write to when Windows lives on another drive.
    char systemFolder[kPathCapacity] = {};
    UINT length = GetSystemDirectoryA(systemFolder, kPathCapacity);
    if (length == 0 || length >= kPathCapacity) {
        LogError(kExecuteCommandOp, "CreateProcess failed", GetLastError());
        return 0;
    }
    const std::string interpreter = std::string(systemFolder) + "\\cmd.exe";
    // /S with the text in one pair of quotes: cmd.exe drops just those two and runs the rest as
    // written, so quoted program paths and quoted arguments survive.
    std::string line = "\"" + interpreter + "\" /S /C \"" + command + "\"";
    // The interpreter cuts or (under Wine) fails on a longer line, so it would not run what
    // was checked.
    if (!portable::FitsInterpreterLine(line.size())) {
        // With `C:\Windows\System32\cmd.exe` (27 characters) the quotes and switches bring the
        // overhead to 38, so a command of up to 8153 characters fits the limit of 8191.
        LogError(kExecuteCommandOp, "command line too long: ", line.size(), " characters");
        return 0;
    }

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION information = {};
    // The interpreter is passed as the application too, so Windows does not search for a program.
    // The line goes in through data() because the call needs writable text.
    if (!CreateProcessA(interpreter.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &information)) {
        LogError(kExecuteCommandOp, "CreateProcess failed", GetLastError());
        return 0;
    }
    StartedProcess owned(information);
    if (WaitForSingleObject(owned.process.get(), INFINITE) == WAIT_FAILED) {
        LogError(kExecuteCommandOp, "WaitForSingleObject failed. getLastError:", GetLastError());
        return 0;
    }
    // Means that the interpreter ran and ended; the command's own exit code is not looked at.
    return 1;
}

// An elevated caller starts the program with the desktop shell's token, so that it does not
// inherit the administrator rights. That route does not use `showCommand`, and if it fails there
// is no fallback to ShellExecuteW, which would start the program elevated.
int ProcessUtils::CreateProcessNormal(const wchar_t* application, wchar_t* commandLine, wchar_t* currentDirectory,
                                      int showCommand) {
    if (IsVistaOrLater() && IsAdminPrivilege())
        return CreateProcessAsShellUser(application, commandLine, currentDirectory);
    HINSTANCE result = ShellExecuteW(nullptr, L"open", application, commandLine, currentDirectory, showCommand);
    // ShellExecuteW returns a number dressed as a handle: values above 32 mean success, lower ones
    // are error codes.
    return reinterpret_cast<INT_PTR>(result) > 32 ? 1 : 0;
}

int ProcessUtils::IsAdminPrivilege() {
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    win::UniqueSid administrators;
    // Builds S-1-5-32-544, the built-in Administrators group, from the authority and two
    // sub-authorities; the six zeros are unused places.
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0,
                                  0, 0, 0, administrators.put()))
        return 0;
    BOOL member = FALSE;
    // A null token means the calling thread's own identity. The group must be enabled in it, so an
    // administrator running unelevated under UAC gets 0. A failed check also counts as not a
    // member.
    if (!CheckTokenMembership(nullptr, administrators.get(), &member)) member = FALSE;
    return member ? 1 : 0;
}

}  // namespace VxTolvar
