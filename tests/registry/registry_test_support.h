// Shared pieces of the registry tests: a unique scratch key under HKEY_CURRENT_USER\Software
// (removed afterwards, whatever the test did to its rights), raw registry reads that do not
// go through RegistryUtils, and access to the object's private state.
#pragma once

#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tolvar/registry/registry_utils.h"

namespace VxTolvar {
struct RegistryUtilsProbe {
    static long LastResult(const RegistryUtils& registry) { return registry.lastResult_; }
    static HKEY FeathRootKey(RegistryUtils& registry, const std::wstring& path, std::wstring& rest) {
        return registry.FeathRootKey(path, rest);
    }
};
}  // namespace VxTolvar

namespace regtest {

using VxTolvar::RegistryUtils;
using VxTolvar::RegistryUtilsProbe;

inline long LastResult(const RegistryUtils& registry) { return RegistryUtilsProbe::LastResult(registry); }

inline std::wstring UniqueName(const std::wstring& stem) {
    static LONG counter = 0;
    return stem + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64()) + L"-" +
           std::to_wstring(InterlockedIncrement(&counter));
}

struct RawValue {
    LSTATUS status = ERROR_FILE_NOT_FOUND;
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
};

inline RawValue ReadRaw(HKEY root, const std::wstring& key, const std::wstring& name, REGSAM view = 0) {
    RawValue raw;
    HKEY handle = nullptr;
    raw.status = RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE | view, &handle);
    if (raw.status != ERROR_SUCCESS) return raw;
    DWORD size = 0;
    raw.status = RegQueryValueExW(handle, name.c_str(), nullptr, &raw.type, nullptr, &size);
    if (raw.status == ERROR_SUCCESS) {
        raw.bytes.resize(size);
        raw.status = RegQueryValueExW(handle, name.c_str(), nullptr, &raw.type, raw.bytes.data(), &size);
        raw.bytes.resize(size);
    }
    RegCloseKey(handle);
    return raw;
}

inline bool RawKeyExists(HKEY root, const std::wstring& key, REGSAM view = 0) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE | view, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

inline std::vector<BYTE> Bytes(const void* data, size_t size) {
    const BYTE* p = static_cast<const BYTE*>(data);
    return std::vector<BYTE>(p, p + size);
}

// A scratch key HKCU\Software\<unique>, with helpers to fill it through the raw API.
class ScratchKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        name_ = UniqueName(L"TolvarRegTest");
        path_ = L"Software\\" + name_;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                                  nullptr),
                  ERROR_SUCCESS);
    }

    void TearDown() override {
        // Give locked keys their rights back through the handles kept for that, then remove all.
        PSECURITY_DESCRIPTOR open = nullptr;
        if (ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;KA;;;WD)", SDDL_REVISION_1, &open, nullptr)) {
            for (HKEY locked : locked_) {
                RegSetKeySecurity(locked, DACL_SECURITY_INFORMATION, open);
                RegCloseKey(locked);
            }
            LocalFree(open);
        }
        locked_.clear();
        if (key_) RegCloseKey(key_);
        RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, path_.c_str());
        EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, path_)) << "scratch key left behind";
    }

    // Creates path_\sub (and its parents).
    void MakeKey(const std::wstring& sub) {
        HKEY handle = nullptr;
        ASSERT_EQ(RegCreateKeyExW(key_, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(handle);
    }

    void SetRaw(const std::wstring& sub, const std::wstring& name, DWORD type, const void* data, DWORD size) {
        HKEY handle = nullptr;
        ASSERT_EQ(RegCreateKeyExW(key_, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(handle, name.c_str(), 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
        RegCloseKey(handle);
    }

    void SetRawString(const std::wstring& sub, const std::wstring& name, const std::wstring& text,
                      DWORD type = REG_SZ) {
        SetRaw(sub, name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }

    // Creates path_\sub and gives it the DACL `sddl`; the key keeps a full-rights handle so
    // that TearDown can undo it.
    void Lock(const std::wstring& sub, const wchar_t* sddl) {
        HKEY handle = nullptr;
        ASSERT_EQ(RegCreateKeyExW(key_, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | WRITE_DAC, nullptr, &handle,
                                  nullptr),
                  ERROR_SUCCESS);
        locked_.push_back(handle);
        PSECURITY_DESCRIPTOR sd = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr));
        LSTATUS status = RegSetKeySecurity(handle, DACL_SECURITY_INFORMATION, sd);
        LocalFree(sd);
        ASSERT_EQ(status, ERROR_SUCCESS);
    }

    RawValue Raw(const std::wstring& sub, const std::wstring& name) {
        return ReadRaw(HKEY_CURRENT_USER, Sub(sub), name);
    }

    // path_ + "\" + sub (path_ itself for an empty sub).
    std::wstring Sub(const std::wstring& sub) const { return sub.empty() ? path_ : path_ + L"\\" + sub; }

    std::wstring name_;
    std::wstring path_;
    HKEY key_ = nullptr;
    std::vector<HKEY> locked_;
};

}  // namespace regtest
