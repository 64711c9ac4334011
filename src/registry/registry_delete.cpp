// RegistryUtils: tree deletes. DeleteKey and RegDeleteAll share one walk, DeleteTree.
#include "tolvar/registry/registry_utils.h"

#include <string>
#include <utility>
#include <vector>

#include "core/log.h"
#include "core/win_handles.h"
#include "registry/registry_internal.h"

namespace VxTolvar {

using win::UniqueHKey;

namespace registry_detail {

namespace {

constexpr REGSAM kWalkRights = DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE;
// A key name is at most 255 characters; a longer one comes back as ERROR_MORE_DATA and that
// child is left.
constexpr DWORD kKeyNameChars = 256;

// Deletes the key behind `key` itself, through that handle: a handle opened with
// REG_OPTION_OPEN_LINK is the link, so the link goes and its target stays. Win32 only
// deletes by name, which opens the name again and follows a link; ntdll deletes by handle.
LSTATUS DeleteOpenKey(HKEY key) {
    using NtDeleteKeyFn = LONG(NTAPI*)(HANDLE);
    using RtlNtStatusToDosErrorFn = ULONG(NTAPI*)(LONG);
    struct Ntdll {
        NtDeleteKeyFn deleteKey;
        RtlNtStatusToDosErrorFn toWin32;
    };
    static const Ntdll ntdll = [] {
        HMODULE module = GetModuleHandleW(L"ntdll.dll");  // always loaded
        auto find = [module](const char* name) {
            return module ? reinterpret_cast<void*>(GetProcAddress(module, name)) : nullptr;
        };
        return Ntdll{reinterpret_cast<NtDeleteKeyFn>(find("NtDeleteKey")),
                     reinterpret_cast<RtlNtStatusToDosErrorFn>(find("RtlNtStatusToDosError"))};
    }();
    if (!ntdll.deleteKey || !ntdll.toWin32) return ERROR_PROC_NOT_FOUND;
    const LONG status = ntdll.deleteKey(key);
    return status == 0 ? ERROR_SUCCESS : static_cast<LSTATUS>(ntdll.toWin32(status));
}

// One key of the walk: its handle and the subkey indices still to visit, counted down so
// that deleting a child never moves an index still to come.
struct Level {
    UniqueHKey key;
    DWORD next;
};

// Opens parent\name as the link itself, with the rights of the walk; a key that will not be
// listed may still be deleted when it has no subkeys, so DELETE alone is tried next.
LSTATUS OpenLevel(HKEY parent, const wchar_t* name, REGSAM view, Level& level) {
    LSTATUS status = RegOpenKeyExW(parent, name, REG_OPTION_OPEN_LINK, kWalkRights | view, level.key.put());
    level.next = 0;
    if (status == ERROR_ACCESS_DENIED) {
        return RegOpenKeyExW(parent, name, REG_OPTION_OPEN_LINK, DELETE | view, level.key.put());
    }
    if (status != ERROR_SUCCESS) return status;
    DWORD subKeys = 0;
    if (RegQueryInfoKeyW(level.key.get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
        level.next = subKeys;
    }
    return ERROR_SUCCESS;
}

}  // namespace

LSTATUS DeleteTree(HKEY parent, const wchar_t* name, REGSAM view) {
    // The walk keeps its levels on the heap: a hostile tree can be deeper than any stack.
    std::vector<Level> levels(1);
    LSTATUS status = OpenLevel(parent, name, view, levels.back());
    if (status != ERROR_SUCCESS) return status;
    wchar_t child[kKeyNameChars];
    for (;;) {
        Level& level = levels.back();
        if (level.next == 0) {
            status = DeleteOpenKey(level.key.get());
            levels.pop_back();
            if (levels.empty()) return status;
            continue;  // a child that stays makes its parent's own delete fail
        }
        --level.next;
        DWORD size = kKeyNameChars;
        if (RegEnumKeyExW(level.key.get(), level.next, child, &size, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS ||
            !IsRegistryName(child, size)) {
            continue;  // a name the registry cannot be given back would name another key
        }
        Level next;
        if (OpenLevel(level.key.get(), child, view, next) == ERROR_SUCCESS) levels.push_back(std::move(next));
    }
}

}  // namespace registry_detail

using namespace registry_detail;

bool RegistryUtils::DeleteKey(const std::wstring& key) {
    return Guarded(kOpDeleteKey, false, [&] {
        ResolvedKey resolved = Resolve(*this, key);
        // An empty text under the root key would empty the whole root key, a hive perhaps.
        if (!resolved || (resolved.length == 0 && resolved.base == rootKey_)) {
            return CheckResult(ERROR_INVALID_PARAMETER);
        }
        const REGSAM view = deleteWithView_ ? (access_ & kViewMask) : 0;
        return CheckResult(DeleteTree(resolved.base, resolved.text, view));
    });
}

bool RegistryUtils::RegDeleteAll(HKEY parent, const std::wstring& key) {
    return Guarded(kOpRegDeleteAll, false, [&] {
        const wchar_t* name = RegistryName(key);
        if (!name || key.empty()) return false;  // an empty text would empty `parent` itself
        const LSTATUS status = DeleteTree(parent, name, 0);
        return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
    });
}

}  // namespace VxTolvar
