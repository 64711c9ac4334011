// RegistryUtils: hives (load, unload, save, restore, replace) and the connection to a
// machine's registry.
#include "tolvar/registry/registry_utils.h"

#include <string>

#include "core/win_handles.h"
#include "registry/registry_internal.h"

namespace VxTolvar {

using win::UniqueHKey;
using namespace registry_detail;

namespace {
// LoadKey and UnLoadKey take the key under the root key, one leading backslash removed
// (the system refuses it with ERROR_BAD_PATHNAME). Null for a refused text.
const wchar_t* UnderRoot(const std::wstring& key) {
    const wchar_t* text = RegistryName(key);
    return text && text[0] == L'\\' ? text + 1 : text;
}
}  // namespace

bool RegistryUtils::LoadKey(const std::wstring& key, const std::wstring& fileName) {
    const wchar_t* subKey = UnderRoot(key);
    const wchar_t* file = RegistryName(fileName);
    if (!subKey || !file) return false;
    return RegLoadKeyW(rootKey_, subKey, file) == ERROR_SUCCESS;
}

bool RegistryUtils::UnLoadKey(const std::wstring& key) {
    const wchar_t* subKey = UnderRoot(key);
    if (!subKey) return false;
    return RegUnLoadKeyW(rootKey_, subKey) == ERROR_SUCCESS;
}

bool RegistryUtils::SaveKey(const std::wstring& key, const std::wstring& fileName) {
    const wchar_t* file = RegistryName(fileName);
    if (!file || !Resolve(*this, key)) return CheckResult(ERROR_INVALID_PARAMETER);
    UniqueHKey handle(GetKey(key));
    if (!handle) return false;
    return CheckResult(RegSaveKeyW(handle.get(), file, nullptr));
}

bool RegistryUtils::RestoreKey(const std::wstring& key, const std::wstring& fileName) {
    const wchar_t* file = RegistryName(fileName);
    if (!file || !Resolve(*this, key)) return CheckResult(ERROR_INVALID_PARAMETER);
    UniqueHKey handle(GetKey(key));
    if (!handle) return false;
    return CheckResult(RegRestoreKeyW(handle.get(), file, 0));
}

bool RegistryUtils::ReplaceKey(const std::wstring& key, const std::wstring& fileName,
                               const std::wstring& backupFileName) {
    ResolvedKey resolved = Resolve(*this, key);
    const wchar_t* file = RegistryName(fileName);
    const wchar_t* backup = RegistryName(backupFileName);
    if (!resolved || !file || !backup) return CheckResult(ERROR_INVALID_PARAMETER);
    return CheckResult(RegReplaceKeyW(resolved.base, resolved.text, file, backup));
}

bool RegistryUtils::RegistryUtilsConnect(const std::wstring& machineName) {
    const wchar_t* machine = RegistryName(machineName);
    if (!machine) return CheckResult(ERROR_INVALID_PARAMETER);
    HKEY connected = nullptr;
    if (!CheckResult(RegConnectRegistryW(machineName.empty() ? nullptr : machine, rootKey_, &connected))) {
        return false;
    }
    // The handle given back for a local connection may be the root key itself, which keeps
    // its owner; the previous root key is left to the caller.
    ConnectRootKey(connected);
    return true;
}

}  // namespace VxTolvar
