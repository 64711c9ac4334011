#include "unix_side.h"

#include <windows.h>

#include <string>
#include <vector>

#include "core/win_handles.h"
#include "support/wine.h"

namespace files_test {

namespace {

// The Unix path of a Windows path (Wine's own kernel32 export); "" when not under Wine.
std::string UnixPath(const std::wstring& path) {
    using ToUnixFn = char*(CDECL*)(const wchar_t*);
    static const ToUnixFn toUnix = reinterpret_cast<ToUnixFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!toUnix) return "";
    char* unix = toUnix(path.c_str());
    if (!unix) return "";
    std::string result = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Runs `command` with /bin/sh and waits until it has finished. Wine signals a Unix program's
// handle as soon as it starts and gives no exit code, so the shell leaves a marker file when
// done and callers check the effect.
bool RunUnix(const std::string& command) {
    static LONG sequence = 0;
    wchar_t temp[MAX_PATH];
    if (!GetTempPathW(MAX_PATH, temp)) return false;
    const std::wstring marker = std::wstring(temp) + L"tolvar-unix-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                std::to_wstring(InterlockedIncrement(&sequence));
    DeleteFileW(marker.c_str());
    const std::string unixMarker = UnixPath(marker);
    if (unixMarker.empty()) return false;
    const std::string full = "{ " + command + "; }; touch " + Quoted(unixMarker);
    std::wstring line = L"/bin/sh -c \"";
    for (char c : full) line += static_cast<wchar_t>(static_cast<unsigned char>(c));
    line += L"\"";
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(L"Z:\\bin\\sh", buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return false;
    }
    VxTolvar::win::UniqueHandle processHandle(process.hProcess);
    VxTolvar::win::UniqueHandle threadHandle(process.hThread);
    const ULONGLONG deadline = GetTickCount64() + 30000;
    while (GetFileAttributesW(marker.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (GetTickCount64() > deadline) return false;
        SwitchToThread();
    }
    DeleteFileW(marker.c_str());
    return true;
}

bool Exists(const std::wstring& path) {
    WIN32_FIND_DATAW data;
    VxTolvar::win::UniqueFind find(FindFirstFileW(path.c_str(), &data));  // the entry itself, even a dangling link
    return find.valid();
}

}  // namespace

std::string LinksUnavailable() {
    if (tolvar_test::RunningUnderWine()) {
        return UnixPath(L"C:\\").empty() ? "Wine without wine_get_unix_file_name" : "";
    }
    static const std::string windows = [] {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        const std::wstring link = std::wstring(temp) + L"tolvar-link-probe";
        RemoveDirectoryW(link.c_str());
        if (!CreateSymbolicLinkW(link.c_str(), temp, 0x1 | 0x2)) {
            return std::string("symbolic links cannot be made here (developer mode or elevation needed)");
        }
        RemoveDirectoryW(link.c_str());
        return std::string();
    }();
    return windows;
}

bool MakeLink(const std::wstring& link, const std::wstring& target, bool folder) {
    if (tolvar_test::RunningUnderWine()) {
        const std::string unixLink = UnixPath(link);
        const std::string unixTarget = UnixPath(target);
        if (unixLink.empty() || unixTarget.empty()) return false;
        RunUnix("ln -s " + Quoted(unixTarget) + " " + Quoted(unixLink));
    } else {
        CreateSymbolicLinkW(link.c_str(), target.c_str(), (folder ? 0x1 : 0x0) | 0x2);
    }
    return Exists(link);
}

bool SwapForFolderLink(const std::wstring& path, const std::wstring& movedTo, const std::wstring& target) {
    if (tolvar_test::RunningUnderWine()) {
        const std::string from = UnixPath(path);
        const std::string to = UnixPath(movedTo);
        const std::string linkTarget = UnixPath(target);
        if (from.empty() || to.empty() || linkTarget.empty()) return false;
        RunUnix("mv " + Quoted(from) + " " + Quoted(to) + " && ln -s " + Quoted(linkTarget) + " " + Quoted(from));
        return Exists(movedTo) && Exists(path);
    }
    return MoveFileW(path.c_str(), movedTo.c_str()) && MakeLink(path, target, true);
}

}  // namespace files_test
