/*
 * Runs a program with its stdout and stderr joined in one pipe and gathers the output until it
 * exits or its time runs out, and sets up folders to run such programs from. RunChild only builds
 * a command line and passes it to RunChildCommandLine, which does the work.
 */
#include "support/child_process.h"

#include <windows.h>

#include "support/temp_dir.h"

namespace tolvar_test {

ChildResult RunChild(const std::wstring& exe, const std::wstring& arguments, const std::wstring& workingDir,
                     unsigned long timeoutMs) {
    // The quotes keep a program path with spaces together as the first argument.
    return RunChildCommandLine(exe, L"\"" + exe + L"\"" + (arguments.empty() ? L"" : L" " + arguments), workingDir,
                               timeoutMs);
}

ChildResult RunChildCommandLine(const std::wstring& exe, const std::wstring& line, const std::wstring& workingDir,
                                unsigned long timeoutMs) {
    ChildResult result;
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return result;
    // The security attributes make both pipe ends inheritable; the child needs only the write end,
    // so the read end is taken back.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = writeEnd;
    si.hStdError = writeEnd;
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write into the command line buffer, so it gets a modifiable copy.
    std::wstring commandLine = line;
    BOOL ok = CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                             workingDir.empty() ? nullptr : workingDir.c_str(), &si, &pi);
    CloseHandle(writeEnd);
    if (!ok) {
        CloseHandle(readEnd);
        return result;
    }
    result.started = true;

    // Poll the pipe rather than block on it: a grandchild may inherit the write end and keep
    // it open after the child has gone.
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        DWORD available = 0;
        // Empties the pipe before each wait, because a child blocked on a full pipe would never
        // exit. Asking for no more than is available keeps ReadFile from blocking.
        while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
            char buffer[4096];
            DWORD got = 0;
            if (!ReadFile(readEnd, buffer, available < sizeof buffer ? available : sizeof buffer, &got, nullptr) ||
                got == 0)
                break;
            result.output.append(buffer, got);
        }
        if (WaitForSingleObject(pi.hProcess, 10) == WAIT_OBJECT_0) {
            // Output written between the last drain and the exit is still in the pipe, so go round
            // once more for it.
            if (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0) continue;
            break;
        }
        if (GetTickCount64() > deadline) {
            result.timedOut = true;
            TerminateProcess(pi.hProcess, 1);
            // TerminateProcess returns before the process has ended; without this wait the exit
            // code could still read as STILL_ACTIVE.
            WaitForSingleObject(pi.hProcess, 5000);
            break;
        }
    }
    GetExitCodeProcess(pi.hProcess, &result.exitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(readEnd);
    return result;
}

bool CopyBesideLibraries(const std::vector<std::wstring>& names, const std::wstring& folder) {
    if (!MakeDirs(folder)) return false;
    std::vector<std::wstring> all = names;
    all.push_back(L"Tolvar.dll");
    all.push_back(L"VxLogger.dll");
    const std::wstring from = ExeDir();
    for (const std::wstring& name : all) {
        // FALSE lets a copy replace an existing file. The first failure ends the loop, and files
        // already copied stay in the folder.
        if (!CopyFileW((from + L"\\" + name).c_str(), (folder + L"\\" + name).c_str(), FALSE)) return false;
    }
    return true;
}

}  // namespace tolvar_test
