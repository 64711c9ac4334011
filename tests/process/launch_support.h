// Shared pieces of the launching tests: the helper programs, their marker files and a
// non-administrator calling thread.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace launch_test {

// <test folder>\<name>.exe, one of the programs in tests/process/launch/.
std::wstring Helper(const wchar_t* name);
// Waits until `path` exists and can be read whole (the writer has closed it). The deadline is
// generous: starting a program under Wine on a loaded two-core machine can take seconds.
bool WaitForFile(const std::wstring& path, unsigned long timeoutMs = 60000);
// The key=value lines launch_marker writes; empty when the file is missing.
std::map<std::wstring, std::wstring> ReadMarker(const std::wstring& path);

// Right after a launch call has returned: true when it started none of the programs `images`
// (full paths, unique to the test) that would write `marker`. The calls start their program
// before they return, and the helpers write their marker before they end, so a program that
// was started either still runs or has written its marker; the processes are looked at first.
bool NothingStarted(const std::vector<std::wstring>& images, const std::wstring& marker);

// While it lives, the calling thread impersonates the process's own token with the local
// Administrators group disabled (deny-only), so membership checks on the thread say "no".
class NonAdminThread {
public:
    NonAdminThread();
    ~NonAdminThread();
    NonAdminThread(const NonAdminThread&) = delete;
    NonAdminThread& operator=(const NonAdminThread&) = delete;
    bool active() const { return active_; }

private:
    bool active_ = false;
};

}  // namespace launch_test
