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
#include "core/win_handles.h"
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
using win::UniqueHKey;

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

// The exact wide form of a name given in the ANSI code page; false for a name no value or key
// can have: empty (the default value is not a named entry), holding a NUL, or bytes that are not
// text in that code page.
bool ExactName(const std::string& name, std::wstring& wide) {
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    return text_convert::ToWideExact(name, CP_ACP, wide);
}

// An entry that exists answers with success; one whose own rights shut the caller out still
// exists (a listing would have named it).
bool Found(LSTATUS status) {
    return status == ERROR_SUCCESS || status == ERROR_MORE_DATA || status == ERROR_ACCESS_DENIED;
}

// A key text that can be joined with a child name into one path: no leading backslash left,
// not empty, no empty component.
bool JoinsPlainly(const wchar_t* text, std::size_t length) {
    if (length == 0 || text[0] == L'\\' || text[length - 1] == L'\\') return false;
    for (std::size_t i = 1; i < length; ++i) {
        if (text[i] == L'\\' && text[i - 1] == L'\\') return false;
    }
    return true;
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
        std::wstring wide;
        if (!ExactName(name, wide)) return false;
        // Listing the values needs exactly the right to query them, so that is what the key
        // is opened with: whatever a listing could see, this sees.
        const wchar_t* text = RegistryName(key);
        if (!text) return false;
        if (key[0] == L'\\') ++text;
        UniqueHKey handle;
        if (RegOpenKeyExW(root, text, 0, KEY_QUERY_VALUE, handle.put()) != ERROR_SUCCESS) return false;
        const LSTATUS status = RegQueryValueExW(handle.get(), wide.c_str(), nullptr, nullptr, nullptr, nullptr);
        return status == ERROR_SUCCESS || status == ERROR_MORE_DATA;
    });
}

bool RegistryUtils::IsRegKeyExist(HKEY root, const std::wstring& key, const std::string& name) {
    return Guarded(kOpIsRegKeyExist, false, [&] {
        std::wstring wide;
        // A subkey's name holds no backslash: such a text would name a deeper key.
        if (!ExactName(name, wide) || wide.find(L'\\') != std::wstring::npos) return false;
        const wchar_t* text = RegistryName(key);
        if (!text) return false;
        std::size_t length = key.size();
        if (length > 0 && text[0] == L'\\') {
            ++text;
            --length;
        }
        // The child itself, not what a link points to; one call where the path joins plainly.
        UniqueHKey child;
        if (JoinsPlainly(text, length)) {
            const std::wstring path = std::wstring(text, length) + L"\\" + wide;
            return Found(RegOpenKeyExW(root, path.c_str(), REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE, child.put()));
        }
        UniqueHKey parent;
        if (RegOpenKeyExW(root, text, 0, KEY_ENUMERATE_SUB_KEYS, parent.put()) != ERROR_SUCCESS) return false;
        return Found(RegOpenKeyExW(parent.get(), wide.c_str(), REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE, child.put()));
    });
}

}  // namespace VxTolvar
