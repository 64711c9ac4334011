// The maker's browser installed for a test: its uninstall entry in a registry view (removed
// again, with the keys above it the test had to make) and a folder holding the stand-in
// VeltrixBrowser.exe, which writes down how it was started.
#pragma once

#include <windows.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "core/win_handles.h"
#include "support/temp_dir.h"

namespace endpoints_test {

namespace win = VxTolvar::win;

inline const wchar_t kUninstall[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Veltrix VeltrixBrowser";

// The browser's uninstall entry in one registry view, for the lifetime of the object.
class UninstallEntry {
public:
    explicit UninstallEntry(REGSAM view = KEY_WOW64_32KEY) : view_(view) {
        std::wstring path;
        for (size_t start = 0;;) {
            size_t end = std::wstring(kUninstall).find(L'\\', start);
            path = std::wstring(kUninstall).substr(0, end);
            win::UniqueHKey probe;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view_, probe.put()) != ERROR_SUCCESS) {
                made_.push_back(path);
            }
            if (end == std::wstring::npos) break;
            start = end + 1;
        }
        ok_ = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kUninstall, 0, nullptr, 0, KEY_ALL_ACCESS | view_, nullptr,
                              key_.put(), nullptr) == ERROR_SUCCESS;
    }
    ~UninstallEntry() {
        key_.reset();
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) RegDeleteKeyExW(HKEY_LOCAL_MACHINE, it->c_str(), view_, 0);
    }
    bool ok() const { return ok_; }
    bool SetLocation(const std::wstring& folder) const {
        return RegSetValueExW(key_.get(), L"InstallLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                              static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    bool SetLocationDword() const {
        DWORD value = 1;
        return RegSetValueExW(key_.get(), L"InstallLocation", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                              sizeof value) == ERROR_SUCCESS;
    }

private:
    REGSAM view_;
    win::UniqueHKey key_;
    std::vector<std::wstring> made_;
    bool ok_ = false;
};

// A folder holding the stand-in browser.
class BrowserFolder {
public:
    BrowserFolder() {
        ok_ = CopyFileW((tolvar_test::ExeDir() + L"\\url_standin\\VeltrixBrowser.exe").c_str(),
                        dir_.File(L"VeltrixBrowser.exe").c_str(), FALSE) != 0;
    }
    bool ok() const { return ok_; }
    const std::wstring& path() const { return dir_.path(); }
    // What the stand-in wrote when it was started (waits up to a minute), then forgets it.
    nlohmann::json WaitStarted() const {
        const std::wstring file = dir_.File(L"started.json");
        // The stand-in writes its report after creating the file: wait until the whole text
        // is there (it parses), not merely until the file exists.
        const ULONGLONG deadline = GetTickCount64() + 60000;
        nlohmann::json report;
        do {
            if (tolvar_test::PathExists(file)) {
                report = nlohmann::json::parse(tolvar_test::ReadFileBytes(file), nullptr, false);
                if (report.is_object()) break;
            }
            Sleep(5);
        } while (GetTickCount64() < deadline);
        // Gone before the next start, or that start's wait would read this report again.
        while (!DeleteFileW(file.c_str()) && tolvar_test::PathExists(file) && GetTickCount64() < deadline) Sleep(5);
        return report;
    }

private:
    tolvar_test::TempDir dir_;
    bool ok_ = false;
};

}  // namespace endpoints_test
