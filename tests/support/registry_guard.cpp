/*
 * Saves one registry value when constructed and, when destroyed, writes the saved type and bytes
 * back or deletes a value that was absent before. The open key handle doubles as the success flag:
 * without it the setters return false and the destructor does nothing.
 */
#include "support/registry_guard.h"

namespace tolvar_test {

RegistryValueGuard::RegistryValueGuard(HKEY root, const std::wstring& key, const std::wstring& name)
    : root_(root), keyName_(key), name_(name) {
    DWORD disposition = 0;
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key_.put(), &disposition) !=
        ERROR_SUCCESS) {
        key_.reset();
        return;
    }
    createdKey_ = disposition == REG_CREATED_NEW_KEY;
    DWORD size = 0;
    // Called without a buffer, the first query only reports the size; the second fetches the
    // bytes.
    if (RegQueryValueExW(key_.get(), name.c_str(), nullptr, &type_, nullptr, &size) == ERROR_SUCCESS) {
        saved_.resize(size);
        existed_ = RegQueryValueExW(key_.get(), name.c_str(), nullptr, &type_, saved_.data(), &size) == ERROR_SUCCESS;
        saved_.resize(size);
    }
}

RegistryValueGuard::~RegistryValueGuard() {
    if (!key_) return;
    if (existed_) {
        RegSetValueExW(key_.get(), name_.c_str(), 0, type_, saved_.data(), static_cast<DWORD>(saved_.size()));
    } else {
        RegDeleteValueW(key_.get(), name_.c_str());
    }
    // The handle is closed first, because a deleted key lingers until its last handle is closed.
    key_.reset();
    if (createdKey_) RegDeleteKeyW(root_, keyName_.c_str());  // refused while it has subkeys
}

bool RegistryValueGuard::SetString(const std::wstring& value, DWORD type) {
    // The byte count includes the ending NUL: "abc" is stored as (3 + 1) * 2 = 8 bytes.
    return key_ && RegSetValueExW(key_.get(), name_.c_str(), 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                                  static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool RegistryValueGuard::SetDword(DWORD value) {
    return key_ && RegSetValueExW(key_.get(), name_.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                  sizeof value) == ERROR_SUCCESS;
}

bool RegistryValueGuard::Delete() {
    if (!key_) return false;
    const LONG rc = RegDeleteValueW(key_.get(), name_.c_str());
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

}  // namespace tolvar_test
