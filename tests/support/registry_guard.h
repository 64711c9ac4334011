// One registry value changed for the length of a test and then put back exactly: its type and
// bytes, or its absence. A key the guard had to create is removed again when it is empty.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "core/win_handles.h"

namespace tolvar_test {

class RegistryValueGuard {
public:
    // Opens (creating when absent) `key` under `root` and saves the value `name`; ok() tells
    // whether that worked.
    RegistryValueGuard(HKEY root, const std::wstring& key, const std::wstring& name);
    ~RegistryValueGuard();
    RegistryValueGuard(const RegistryValueGuard&) = delete;
    RegistryValueGuard& operator=(const RegistryValueGuard&) = delete;

    bool ok() const { return static_cast<bool>(key_); }
    bool SetString(const std::wstring& value, DWORD type = REG_SZ);
    bool SetDword(DWORD value);
    // Removes the value (true when it is gone, or was never there).
    bool Delete();

private:
    HKEY root_;
    std::wstring keyName_;
    std::wstring name_;
    VxTolvar::win::UniqueHKey key_;
    bool createdKey_ = false;
    bool existed_ = false;
    DWORD type_ = REG_NONE;
    std::vector<BYTE> saved_;
};

}  // namespace tolvar_test
