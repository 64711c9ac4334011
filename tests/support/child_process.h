// Running a program as a child process, for tests of behaviour that depends on the
// program's own folder (configuration files beside the executable, for example).
#pragma once

#include <string>
#include <vector>

namespace tolvar_test {

struct ChildResult {
    bool started = false;
    bool timedOut = false;
    unsigned long exitCode = 0;
    std::string output;  // stdout and stderr together
};

// Runs `exe` with `arguments` (already quoted as needed) in `workingDir` (the current
// folder when empty), waits up to `timeoutMs` and collects its output.
ChildResult RunChild(const std::wstring& exe, const std::wstring& arguments,
                     const std::wstring& workingDir = L"", unsigned long timeoutMs = 60000);

// The same with the whole command line given as it is, program name included (it need not
// name `exe`, which is the program started).
ChildResult RunChildCommandLine(const std::wstring& exe, const std::wstring& commandLine,
                                const std::wstring& workingDir = L"", unsigned long timeoutMs = 60000);

// Copies the named programs or DLLs from the test program's folder into `folder`, along with
// Tolvar.dll and VxLogger.dll; false if any copy fails.
bool CopyBesideLibraries(const std::vector<std::wstring>& names, const std::wstring& folder);

}  // namespace tolvar_test
