// RegistryUtils: key information and the lists of subkey and value names.
#include "tolvar/registry/registry_utils.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/log.h"
#include "core/text_convert.h"
#include "registry/registry_internal.h"

namespace VxTolvar {

namespace registry_detail {

bool NameBufferCapacity(unsigned long maxNameLength, const char* operation, DWORD& capacity) {
    capacity = static_cast<DWORD>(maxNameLength + 1);
    if (static_cast<std::int32_t>(capacity * 2u) <= 0) {
        LogError(operation, "GetKeyInfo info value len is too large");
        return false;
    }
    return true;
}

}  // namespace registry_detail

using namespace registry_detail;

namespace {

// Both name lists: `subKeys` picks RegEnumKeyExW, else RegEnumValueW. The list is replaced
// only once every name is in (may throw std::bad_alloc).
bool ListNames(HKEY key, const RegistryUtils::RegKeyInfo& info, bool subKeys, std::vector<std::wstring>& list) {
    const char* operation = subKeys ? kOpGetKeyNames : kOpGetValueNames;
    DWORD capacity = 0;
    if (!NameBufferCapacity(subKeys ? info.MaxSubKeyNameLength : info.MaxValueNameLength, operation, capacity)) {
        return false;
    }
    std::vector<wchar_t> buffer(capacity);
    const DWORD count = subKeys ? info.SubKeyCount : info.ValueCount;
    std::vector<std::wstring> names;
    names.reserve(count);
    for (DWORD index = 0; index < count; ++index) {
        std::fill(buffer.begin(), buffer.end(), L'\0');
        DWORD size = capacity;
        LSTATUS status = subKeys ? RegEnumKeyExW(key, index, buffer.data(), &size, nullptr, nullptr, nullptr, nullptr)
                                 : RegEnumValueW(key, index, buffer.data(), &size, nullptr, nullptr, nullptr, nullptr);
        // A name that grew since the count was taken comes back as ERROR_MORE_DATA, maybe
        // without a terminator: it is listed as "" like any other failed index.
        names.push_back(status == ERROR_SUCCESS ? std::wstring(buffer.data(), size) : std::wstring());
    }
    list.swap(names);
    return true;
}

// The text in the ANSI code page up to its first NUL, as TextUtils::UnicodeToANSI gives it,
// except that running out of memory is not turned into "" (which would quietly skip the
// entry) but reaches the caller's exception boundary.
std::string AnsiUpToNul(const std::wstring& text) { return text_convert::ToNarrowUpToNulOrThrow(text, CP_ACP); }

bool ListHasName(const std::vector<std::wstring>& list, const std::string& name) {
    // Compared as C strings, a name holding a NUL would match the name cut there.
    if (name.find('\0') != std::string::npos) return false;
    for (const std::wstring& entry : list) {
        if (entry.empty()) continue;
        if (_stricmp(AnsiUpToNul(entry).c_str(), name.c_str()) == 0) return true;
    }
    return false;
}

}  // namespace

bool RegistryUtils::HasSubKeys() {
    RegKeyInfo info;
    return GetKeyInfo(info) && info.SubKeyCount >= 1;
}

bool RegistryUtils::GetKeyInfo(RegKeyInfo& info) {
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof(version);
    if (!GetVersionExW(&version) || !currentKey_) return false;
    info = RegKeyInfo{};
    LSTATUS status = RegQueryInfoKeyW(currentKey_, nullptr, nullptr, nullptr, &info.SubKeyCount,
                                      &info.MaxSubKeyNameLength, nullptr, &info.ValueCount, &info.MaxValueNameLength,
                                      &info.MaxValueDataSize, nullptr, &info.LastWriteTime);
    if (GetSystemMetrics(SM_DBCSENABLED) != 0 && version.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        info.MaxSubKeyNameLength *= 2;
        info.MaxValueNameLength *= 2;
    }
    return status == ERROR_SUCCESS;
}

bool RegistryUtils::GetKeyNames(std::vector<std::wstring>& list) {
    return Guarded(kOpGetKeyNames, false, [&] {
        RegKeyInfo info;
        return GetKeyInfo(info) && ListNames(currentKey_, info, true, list);
    });
}

bool RegistryUtils::GetValueNames(std::vector<std::wstring>& list) {
    return Guarded(kOpGetValueNames, false, [&] {
        RegKeyInfo info;
        return GetKeyInfo(info) && ListNames(currentKey_, info, false, list);
    });
}

bool RegistryUtils::IsSubKeyExist(HKEY root, const std::wstring& key, const std::string& name) {
    return Guarded(kOpIsSubKeyExist, false, [&] {
        std::vector<std::wstring> list;
        GetNames(root, key, list, KEY_ALL_ACCESS);
        return ListHasName(list, name);
    });
}

bool RegistryUtils::IsRegKeyExist(HKEY root, const std::wstring& key, const std::string& name) {
    return Guarded(kOpIsRegKeyExist, false, [&] {
        std::vector<std::wstring> list;
        GetKeys(root, key, list, KEY_ALL_ACCESS);
        return ListHasName(list, name);
    });
}

}  // namespace VxTolvar
