#include "tolvar/endpoints/urls_manager.h"

#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <cstring>
#include <string>

#include "core/layout_check.h"
#include "core/log.h"
#include "core/win_handles.h"
#include "endpoints/pure/url_rules.h"
#include "endpoints/urls_manager_internal.h"
#include "tolvar/core/text_utils.h"

namespace VxTolvar {

namespace urls_detail {

// The reference leads to the static itself, so a test can assign to it; Execute reads it on each
// call and sees the change at once.
ShellExecuteFn& ShellExecuteHook() {
    static ShellExecuteFn hook = &ShellExecuteExW;
    return hook;
}

std::wstring ShellProgram() {
    wchar_t folder[MAX_PATH];
    UINT length = GetWindowsDirectoryW(folder, MAX_PATH);
    // When the buffer is too small, GetWindowsDirectoryW returns the size it needs and not a
    // copied length, so a value of MAX_PATH or more means there is no usable text.
    if (length == 0 || length >= MAX_PATH) return std::wstring();
    std::wstring path(folder, length);
    if (path.back() != L'\\') path += L'\\';
    return path + L"explorer.exe";
}

}  // namespace urls_detail

namespace {

const wchar_t kUninstallKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Veltrix VeltrixBrowser";
const wchar_t kLocationValue[] = L"InstallLocation";
const wchar_t kBrowserExe[] = L"VeltrixBrowser.exe";
// Counted in bytes: 520 make room for 260 wide characters, the closing NUL included.
constexpr DWORD kLocationBytes = 520;
constexpr unsigned kUtf8 = 65001;

bool Execute(const wchar_t* file, const std::wstring& parameters, HINSTANCE& instApp) {
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    // A failed start is reported by the result and the log line; without this flag the shell
    // puts up its own error box and holds the caller's thread until someone answers it.
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"Open";
    info.lpFile = file;
    info.lpParameters = parameters.c_str();
    info.lpDirectory = nullptr;
    info.nShow = SW_SHOW;
    BOOL ok = urls_detail::ShellExecuteHook()(&info);
    instApp = info.hInstApp;
    return ok != FALSE;
}

}  // namespace

UrlsManager& UrlsManager::Instance() {
    static UrlsManager instance;
    return instance;
}

UrlsManager::UrlsManager() { std::memset(m_browserPath, 0, sizeof m_browserPath); }

// When the registry entry is fine but the program file is gone, the result is false while error
// stays ERROR_SUCCESS. Only the return value tells whether the browser is there.
bool UrlsManager::IsVeltrixBrowserInstalled(long& error) {
    win::UniqueHKey key;
    // KEY_WOW64_32KEY names the 32-bit registry view, so 32-bit and 64-bit builds read the same
    // key.
    error = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ | KEY_WOW64_32KEY, key.put());
    if (error != ERROR_SUCCESS) return false;

    // RegGetValueW rather than a plain query: it refuses other types and always ends the text
    // with a NUL, which a stored value need not have.
    wchar_t location[kLocationBytes / sizeof(wchar_t)] = {};
    DWORD size = sizeof location;
    error = RegGetValueW(key.get(), nullptr, kLocationValue, RRF_RT_REG_SZ, nullptr, location, &size);
    if (error != ERROR_SUCCESS) return false;

    // PathCombineW does not always refuse a result longer than its 260-character buffer (Wine
    // writes past it), so a location that cannot fit is refused first.
    if (std::wcslen(location) + 1 + std::wcslen(kBrowserExe) >= kPathChars) {
        // No Windows call has failed at this point, so the error code is set by hand.
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        error = static_cast<long>(GetLastError());
        return false;
    }
    if (PathCombineW(m_browserPath, location, kBrowserExe) == nullptr) {
        error = static_cast<long>(GetLastError());
        return false;
    }
    return PathFileExistsW(m_browserPath) != FALSE;
}

bool UrlsManager::StartUrl(const std::wstring& parameters) {
    return Guarded("VxTolvar::UrlsManager::StartUrl", false, [&] {
        long error = 0;
        const bool installed = IsVeltrixBrowserInstalled(error);
        // Kept in a named string because Execute receives a bare pointer into it.
        const std::wstring shell = urls_detail::ShellProgram();
        HINSTANCE instApp = nullptr;
        if (Execute(installed ? m_browserPath : shell.c_str(), parameters, instApp)) return true;
        Execute(shell.c_str(), parameters, instApp);
        LogError("VxTolvar::UrlsManager::StartUrl", "load veltrix browser error:", static_cast<const void*>(instApp));
        return false;
    });
}

bool UrlsManager::OpenUrl(const std::wstring& url) {
    return Guarded("VxTolvar::UrlsManager::OpenUrl", false, [&] {
        if (!portable::IsWebAddress(url)) {
            // The text itself stays out of the log: an address may carry a token.
            LogError("VxTolvar::UrlsManager::OpenUrl", "not an http or https address, refused");
            return false;
        }
        return StartUrl(portable::QuotedUrlParameter(url));
    });
}

// Converts from UTF-8 first, so narrow addresses pass the same check as wide ones.
bool UrlsManager::OpenUrl(const std::string& url) {
    return Guarded("VxTolvar::UrlsManager::OpenUrl", false,
                   [&] { return OpenUrl(TextUtils::StringToWString(url, kUtf8)); });
}

// ---- the binary layout callers were built against (x64) ----

struct UrlsManagerLayout {
    TOLVAR_LAYOUT_BEGIN
    TOLVAR_FIELD(UrlsManager, m_browserPath, wchar_t[260], 0);
    TOLVAR_SIZE(UrlsManager, 520);
    TOLVAR_LAYOUT_END
};

}  // namespace VxTolvar
