#include "tolvar/registry/registry_utils.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/log.h"
#include "core/win_handles.h"
#include "registry/registry_internal.h"
#include "tolvar/core/text_utils.h"

namespace VxTolvar {

using win::UniqueHKey;

namespace registry_detail {

DWORD ToRegistryType(RegistryUtils::RegDataType type) {
    switch (type) {
        case RegistryUtils::RegString: return REG_SZ;
        case RegistryUtils::RegExpandString: return REG_EXPAND_SZ;
        case RegistryUtils::RegInteger: return REG_DWORD;
        case RegistryUtils::RegBinary: return REG_BINARY;
        case RegistryUtils::RegLongLong: return REG_QWORD;
        default: return REG_NONE;
    }
}

RegistryUtils::RegDataType FromRegistryType(DWORD type) {
    switch (type) {
        case REG_SZ: return RegistryUtils::RegString;
        case REG_EXPAND_SZ: return RegistryUtils::RegExpandString;
        case REG_DWORD: return RegistryUtils::RegInteger;
        case REG_BINARY: return RegistryUtils::RegBinary;
        case REG_QWORD: return RegistryUtils::RegLongLong;
        default: return RegistryUtils::RegUnknown;
    }
}

bool NameBufferCapacity(unsigned long maxNameLength, const char* operation, DWORD& capacity) {
    capacity = static_cast<DWORD>(maxNameLength + 1);
    if (static_cast<std::int32_t>(capacity * 2u) <= 0) {
        LogError(operation, "GetKeyInfo info value len is too large");
        return false;
    }
    return true;
}

bool StringDataSize(std::size_t length, const char* operation, DWORD& bytes) {
    if (length + 1 >= 0x40000000u) {
        LogError(operation, "value size error");
        return false;
    }
    bytes = static_cast<DWORD>(length * 2 + 2);
    return true;
}

namespace {
constexpr std::size_t kServicePathChars = 260;  // the fixed buffers of the service-path rewrite

bool ToAnsi(const std::wstring& text, std::string& narrow) {
    narrow.clear();
    if (text.empty()) return true;
    BOOL lossy = FALSE;
    int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()),
                                   nullptr, 0, nullptr, &lossy);
    if (size <= 0 || lossy) return false;
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), &out[0], size,
                        nullptr, &lossy);
    if (lossy) return false;
    narrow = std::move(out);
    return true;
}
}  // namespace

bool RewriteServicePath(const std::wstring& text, bool quote, std::string& narrow) {
    narrow.clear();
    const bool quoted = !text.empty() && text[0] == L'"';
    std::wstring wide;
    if (quote) {
        if (quoted || text.size() >= kServicePathChars - 2) return false;
        wide = L"\"" + text + L"\"";
    } else {
        if (!quoted || text.size() >= kServicePathChars) return false;
        for (wchar_t c : text) {
            if (c != L'"') wide += c;
        }
    }
    // The narrow text must fit the 260-byte buffer with its terminator; a character the ANSI
    // code page cannot hold would change the path, so nothing is written then.
    std::string out;
    if (!ToAnsi(wide, out) || out.empty() || out.size() >= kServicePathChars) return false;
    narrow = std::move(out);
    return true;
}

}  // namespace registry_detail

using namespace registry_detail;

namespace {

constexpr wchar_t kServiceKey[] = L"SYSTEM\\CurrentControlSet\\Services\\TezoMainService";
constexpr wchar_t kServiceImagePath[] = L"ImagePath";
constexpr DWORD kDeleteAllNameChars = 260;
constexpr DWORD kServicePathBufferChars = 260;

HKEY PredefinedKey(std::uint32_t value) {
    // The predefined handles are 32-bit values sign-extended to the pointer width.
    return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<std::int32_t>(value))));
}

struct RootKeyName {
    const wchar_t* name;
    std::uint32_t value;
};
constexpr RootKeyName kRootKeyNames[] = {
    {L"HKEY_CLASSES_ROOT", 0x80000000u},
    {L"HKEY_CURRENT_USER", 0x80000001u},
    {L"HKEY_LOCAL_MACHINE", 0x80000002u},
    {L"HKEY_USERS", 0x80000003u},
    {L"HKEY_PERFORMANCE_DATA", 0x80000004u},
    {L"HKEY_PERFORMANCE_TEXT", 0x80000050u},
    {L"HKEY_PERFORMANCE_NLSTEXT", 0x80000060u},
    {L"HKEY_CURRENT_CONFIG", 0x80000005u},
    {L"HKEY_DYN_DATA", 0x80000006u},
    {L"HKEY_CURRENT_USER_LOCAL_SETTINGS", 0x80000007u},
};

// Where a key text leads: an absolute text (one leading backslash) goes under the root key,
// a relative one under the current key when one is open.
struct ResolvedKey {
    HKEY base;
    std::wstring text;  // the key text without the leading backslash
    bool underCurrent;
};

ResolvedKey Resolve(RegistryUtils& self, const std::wstring& key) {
    if (!key.empty() && key[0] == L'\\') return {self.GetRootKey(), key.substr(1), false};
    HKEY current = self.GetCurrentKey();
    return {current ? current : self.GetRootKey(), key, current != nullptr};
}

std::wstring JoinPath(const std::wstring& currentPath, const ResolvedKey& resolved) {
    if (!resolved.underCurrent) return resolved.text;
    if (resolved.text.empty()) return currentPath;  // a second handle to the current key
    return currentPath + L"\\" + resolved.text;
}

}  // namespace

// ---- construction and settings ----

RegistryUtils::RegistryUtils() : RegistryUtils(KEY_ALL_ACCESS) {}

RegistryUtils::RegistryUtils(unsigned long access)
    : rootKey_(HKEY_CURRENT_USER),
      currentKey_(nullptr),
      lazyWrite_(true),
      closeRootKey_(false),
      access_(access),
      lastResult_(0),
      deleteWithView_(true) {}

RegistryUtils::RegistryUtils(const RegistryUtils& other)
    : rootKey_(HKEY_CURRENT_USER),
      currentKey_(nullptr),
      lazyWrite_(true),
      closeRootKey_(false),
      access_(KEY_ALL_ACCESS),
      lastResult_(0),
      deleteWithView_(true) {
    CopyFrom(other);
}

RegistryUtils& RegistryUtils::operator=(const RegistryUtils& other) {
    if (this != &other) {
        CloseKey();
        CloseOwnedRoot();
        CopyFrom(other);
    }
    return *this;
}

RegistryUtils::~RegistryUtils() {
    CloseKey();
    CloseOwnedRoot();
}

void RegistryUtils::CopyFrom(const RegistryUtils& other) {
    lazyWrite_ = other.lazyWrite_;
    access_ = other.access_;
    lastResult_ = other.lastResult_;
    deleteWithView_ = other.deleteWithView_;
    closeRootKey_ = false;
    rootKey_ = other.rootKey_;
    if (other.closeRootKey_) {
        // A connected root key belongs to one object only: the copy opens its own handle,
        // and without one it must not fall back to some other hive.
        UniqueHKey root;
        if (RegOpenKeyExW(other.rootKey_, nullptr, 0, other.access_, root.put()) == ERROR_SUCCESS) {
            rootKey_ = root.release();
            closeRootKey_ = true;
        } else {
            rootKey_ = nullptr;
        }
    }
    currentKey_ = nullptr;
    currentPath_.clear();
    if (other.currentKey_) {
        UniqueHKey current;
        if (RegOpenKeyExW(other.currentKey_, nullptr, 0, other.access_, current.put()) == ERROR_SUCCESS) {
            currentPath_ = other.currentPath_;
            currentKey_ = current.release();
        }
    }
}

void RegistryUtils::CloseOwnedRoot() {
    if (closeRootKey_) {
        UniqueHKey owned(rootKey_);
        closeRootKey_ = false;
    }
}

HKEY RegistryUtils::GetRootKey() { return rootKey_; }

void RegistryUtils::SetRootKey(HKEY key) {
    if (key == rootKey_) return;
    CloseOwnedRoot();
    rootKey_ = key;
    CloseKey();
}

HKEY RegistryUtils::GetCurrentKey() { return currentKey_; }
std::wstring RegistryUtils::GetCurrentPath() { return currentPath_; }
bool RegistryUtils::GetLazyWrite() { return lazyWrite_; }
void RegistryUtils::SetLazyWrite(bool lazyWrite) { lazyWrite_ = lazyWrite; }
unsigned long RegistryUtils::GetAccess() { return access_; }
void RegistryUtils::SetAccess(unsigned long access) { access_ = access; }

bool RegistryUtils::CheckResult(int code) {
    lastResult_ = code;
    return code == ERROR_SUCCESS;
}

HKEY RegistryUtils::GetBaseKey(bool relative) { return (currentKey_ && relative) ? currentKey_ : rootKey_; }

void RegistryUtils::SetCurrentKey(HKEY key) { currentKey_ = key; }

void RegistryUtils::ChangeKey(HKEY key, const std::wstring& path) {
    CloseKey();
    currentKey_ = key;
    currentPath_ = path;
}

// ---- keys ----

bool RegistryUtils::OpenKey(const std::wstring& key, bool canCreate) {
    ResolvedKey resolved = Resolve(*this, key);
    UniqueHKey handle;
    LSTATUS status;
    if (canCreate && !resolved.text.empty()) {
        status = RegCreateKeyExW(resolved.base, resolved.text.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access_,
                                 nullptr, handle.put(), nullptr);
    } else {
        status = RegOpenKeyExW(resolved.base, resolved.text.c_str(), 0, access_, handle.put());
    }
    if (!CheckResult(status)) return false;
    std::wstring path = JoinPath(currentPath_, resolved);
    ChangeKey(handle.release(), path);
    return true;
}

bool RegistryUtils::OpenKey(HKEY root, const std::wstring& key, bool canCreate) {
    SetRootKey(root);
    return OpenKey(key, canCreate);
}

bool RegistryUtils::OpenKeyReadOnly(const std::wstring& key) {
    ResolvedKey resolved = Resolve(*this, key);
    const unsigned long view = access_ & kViewMask;
    // Widest read rights first; a key that grants less still opens with what it grants.
    const unsigned long masks[] = {view | KEY_READ, view | kReadControlEnumQuery, view | KEY_QUERY_VALUE};
    for (unsigned long mask : masks) {
        UniqueHKey handle;
        if (CheckResult(RegOpenKeyExW(resolved.base, resolved.text.c_str(), 0, mask, handle.put()))) {
            access_ = mask;
            std::wstring path = JoinPath(currentPath_, resolved);
            ChangeKey(handle.release(), path);
            return true;
        }
    }
    return false;
}

bool RegistryUtils::OpenKeyReadOnly(HKEY root, const std::wstring& key) {
    SetRootKey(root);
    return OpenKeyReadOnly(key);
}

void RegistryUtils::CloseKey() {
    UniqueHKey closing(std::exchange(currentKey_, nullptr));
    if (closing && !lazyWrite_) RegFlushKey(closing.get());
    currentPath_.clear();
}

bool RegistryUtils::CreateKey(const std::wstring& key) {
    ResolvedKey resolved = Resolve(*this, key);
    UniqueHKey handle;
    return CheckResult(RegCreateKeyExW(resolved.base, resolved.text.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                       KEY_ALL_ACCESS | (access_ & kViewMask), nullptr, handle.put(), nullptr));
}

bool RegistryUtils::KeyExists(const std::wstring& key) {
    ResolvedKey resolved = Resolve(*this, key);
    UniqueHKey handle;
    return RegOpenKeyExW(resolved.base, resolved.text.c_str(), 0, kReadControlEnumQuery | (access_ & kViewMask),
                         handle.put()) == ERROR_SUCCESS;
}

HKEY RegistryUtils::GetKey(const std::wstring& key) {
    ResolvedKey resolved = Resolve(*this, key);
    UniqueHKey handle;
    if (RegOpenKeyExW(resolved.base, resolved.text.c_str(), 0, access_, handle.put()) != ERROR_SUCCESS) return nullptr;
    return handle.release();
}

bool RegistryUtils::DeleteKey(const std::wstring& key) {
    ResolvedKey resolved = Resolve(*this, key);
    if (resolved.text.empty() && resolved.base == rootKey_) {
        // An empty text would empty the whole root key, every subkey of the hive.
        return CheckResult(ERROR_INVALID_PARAMETER);
    }

    // Children resolve under the key being deleted: it stands in as the current key until the
    // loop is done, and the caller's current key comes back on every path.
    struct CurrentKeyRestore {
        HKEY& field;
        HKEY saved;
        ~CurrentKeyRestore() { field = saved; }
    };
    {
        UniqueHKey handle(GetKey(key));
        if (handle) {
            CurrentKeyRestore restore{currentKey_, currentKey_};
            currentKey_ = handle.get();
            RegKeyInfo info;
            if (GetKeyInfo(info) && info.SubKeyCount >= 1) {
                DWORD capacity = 0;
                if (!NameBufferCapacity(info.MaxSubKeyNameLength, kOpDeleteKey, capacity)) return false;
                try {
                    std::vector<wchar_t> name(capacity);
                    // Counting down: deleting a child never moves the indices still to visit.
                    for (DWORD index = info.SubKeyCount; index-- > 0;) {
                        std::fill(name.begin(), name.end(), L'\0');
                        DWORD size = capacity;
                        if (RegEnumKeyExW(handle.get(), index, name.data(), &size, nullptr, nullptr, nullptr,
                                          nullptr) == ERROR_SUCCESS) {
                            DeleteKey(std::wstring(name.data(), size));
                        }
                    }
                } catch (const std::bad_alloc&) {
                    // Out of memory: the final delete below fails for a key that kept children.
                }
            }
        }
    }

    LSTATUS status = deleteWithView_
                         ? RegDeleteKeyExW(resolved.base, resolved.text.c_str(), access_ & kViewMask, 0)
                         : RegDeleteKeyW(resolved.base, resolved.text.c_str());
    return CheckResult(status);
}

bool RegistryUtils::RegDeleteAll(HKEY parent, const std::wstring& key) {
    if (key.empty()) return false;  // would empty `parent` itself
    if (RegDeleteKeyW(parent, key.c_str()) == ERROR_SUCCESS) return true;
    UniqueHKey handle;
    LSTATUS status = RegOpenKeyExW(parent, key.c_str(), 0, KEY_READ, handle.put());
    if (status != ERROR_SUCCESS) return status == ERROR_FILE_NOT_FOUND;
    try {
        wchar_t name[kDeleteAllNameChars];
        std::wstring previous;
        for (;;) {
            // Always index 0: the child just deleted is gone.
            DWORD size = kDeleteAllNameChars;
            if (RegEnumKeyExW(handle.get(), 0, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            std::wstring child(name, size);
            // A child reported deleted that is still listed would be visited forever.
            if (child == previous) break;
            if (!RegDeleteAll(parent, key + L"\\" + child)) break;
            previous = std::move(child);
        }
    } catch (const std::bad_alloc&) {
    }
    handle.reset();
    return RegDeleteKeyW(parent, key.c_str()) == ERROR_SUCCESS;
}

void RegistryUtils::MoveKey(const std::wstring&, const std::wstring&, bool) {}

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

namespace {

// Both name lists: `subKeys` picks RegEnumKeyExW, else RegEnumValueW.
bool ListNames(HKEY key, const RegistryUtils::RegKeyInfo& info, bool subKeys, std::vector<std::wstring>& list) {
    const char* operation = subKeys ? kOpGetKeyNames : kOpGetValueNames;
    DWORD capacity = 0;
    if (!NameBufferCapacity(subKeys ? info.MaxSubKeyNameLength : info.MaxValueNameLength, operation, capacity)) {
        return false;
    }
    try {
        std::vector<wchar_t> buffer(capacity);
        list.clear();
        const DWORD count = subKeys ? info.SubKeyCount : info.ValueCount;
        for (DWORD index = 0; index < count; ++index) {
            std::fill(buffer.begin(), buffer.end(), L'\0');
            DWORD size = capacity;
            LSTATUS status = subKeys ? RegEnumKeyExW(key, index, buffer.data(), &size, nullptr, nullptr, nullptr, nullptr)
                                     : RegEnumValueW(key, index, buffer.data(), &size, nullptr, nullptr, nullptr, nullptr);
            // A name that grew since the count was taken comes back as ERROR_MORE_DATA, maybe
            // without a terminator: it is listed as "" like any other failed index.
            list.push_back(status == ERROR_SUCCESS ? std::wstring(buffer.data(), size) : std::wstring());
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace

bool RegistryUtils::GetKeyNames(std::vector<std::wstring>& list) {
    RegKeyInfo info;
    return GetKeyInfo(info) && ListNames(currentKey_, info, true, list);
}

bool RegistryUtils::GetValueNames(std::vector<std::wstring>& list) {
    RegKeyInfo info;
    return GetKeyInfo(info) && ListNames(currentKey_, info, false, list);
}

namespace {
bool ListHasName(const std::vector<std::wstring>& list, const std::string& name) {
    for (const std::wstring& entry : list) {
        if (entry.empty()) continue;
        if (_stricmp(TextUtils::UnicodeToANSI(entry).c_str(), name.c_str()) == 0) return true;
    }
    return false;
}
}  // namespace

bool RegistryUtils::IsSubKeyExist(HKEY root, const std::wstring& key, const std::string& name) {
    std::vector<std::wstring> list;
    GetNames(root, key, list, KEY_ALL_ACCESS);
    return ListHasName(list, name);
}

bool RegistryUtils::IsRegKeyExist(HKEY root, const std::wstring& key, const std::string& name) {
    std::vector<std::wstring> list;
    GetKeys(root, key, list, KEY_ALL_ACCESS);
    return ListHasName(list, name);
}

// ---- values ----

bool RegistryUtils::ValueExists(const std::wstring& name) {
    RegDataInfo info;
    return GetDataInfo(name, info);
}

bool RegistryUtils::GetDataInfo(const std::wstring& name, RegDataInfo& info) {
    info = RegDataInfo{};
    DWORD type = REG_NONE;
    DWORD size = 0;
    LSTATUS status = RegQueryValueExW(currentKey_, name.c_str(), nullptr, &type, nullptr, &size);
    info.DataType = FromRegistryType(type);
    if (status == ERROR_SUCCESS) info.DataSize = static_cast<int>(size);
    return CheckResult(status);
}

int RegistryUtils::GetDataSize(const std::wstring& name) {
    RegDataInfo info;
    return GetDataInfo(name, info) ? info.DataSize : -1;
}

RegistryUtils::RegDataType RegistryUtils::GetDataType(const std::wstring& name) {
    RegDataInfo info;
    return GetDataInfo(name, info) ? info.DataType : RegUnknown;
}

bool RegistryUtils::GetData(const std::wstring& name, void* buffer, int& size, RegDataType& type) {
    if (size < 0) return false;
    DWORD stored = REG_NONE;
    DWORD bytes = static_cast<DWORD>(size);
    LSTATUS status = RegQueryValueExW(currentKey_, name.c_str(), nullptr, &stored, static_cast<BYTE*>(buffer), &bytes);
    type = FromRegistryType(stored);
    size = static_cast<int>(bytes);
    return status == ERROR_SUCCESS;
}

bool RegistryUtils::PutData(const std::wstring& name, void* data, int size, RegDataType type) {
    if (size < 0 || (!data && size > 0)) return false;
    return RegSetValueExW(currentKey_, name.c_str(), 0, ToRegistryType(type), static_cast<const BYTE*>(data),
                          static_cast<DWORD>(size)) == ERROR_SUCCESS;
}

bool RegistryUtils::ReadString(const std::wstring& name, std::wstring& value) {
    value.clear();
    int size = GetDataSize(name);
    if (size < 1) return false;
    try {
        std::vector<wchar_t> buffer((static_cast<std::size_t>(size) + 1) / 2, L'\0');
        DWORD type = REG_NONE;
        DWORD bytes = static_cast<DWORD>(size);
        if (RegQueryValueExW(currentKey_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                             &bytes) != ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ)) {
            return false;
        }
        const std::size_t chars = bytes / sizeof(wchar_t);
        value.assign(buffer.data(), wcsnlen(buffer.data(), chars));
        return true;
    } catch (const std::bad_alloc&) {
        value.clear();
        return false;
    }
}

bool RegistryUtils::ReadInteger(const std::wstring& name, int& value) {
    int size = sizeof(value);
    RegDataType type = RegUnknown;
    // A REG_DWORD shorter than 4 bytes would leave part of `value` as it was.
    return GetData(name, &value, size, type) && type == RegInteger && size == sizeof(value);
}

bool RegistryUtils::ReadLongLong(const std::wstring& name, long long& value) {
    int size = sizeof(value);
    RegDataType type = RegUnknown;
    return GetData(name, &value, size, type) && type == RegLongLong && size == sizeof(value);
}

bool RegistryUtils::ReadBool(const std::wstring& name, bool& value) {
    DWORD number = 0;
    int size = sizeof(number);
    RegDataType type = RegUnknown;
    if (!GetData(name, &number, size, type) || type != RegInteger || size != sizeof(number)) return false;
    value = number != 0;
    return true;
}

bool RegistryUtils::ReadFloat(const std::wstring& name, double& value) {
    int size = sizeof(value);
    RegDataType type = RegUnknown;
    return GetData(name, &value, size, type) && type == RegBinary && size == sizeof(value);
}

bool RegistryUtils::ReadBinaryData(const std::wstring& name, void* buffer, int bufferSize, int& dataSize) {
    RegDataInfo info;
    if (!GetDataInfo(name, info)) return false;
    dataSize = info.DataSize;
    if ((info.DataType != RegBinary && info.DataType != RegUnknown) || info.DataSize > bufferSize ||
        info.DataSize < 0) {
        return false;
    }
    DWORD bytes = static_cast<DWORD>(dataSize);  // never more than the buffer holds
    LSTATUS status = RegQueryValueExW(currentKey_, name.c_str(), nullptr, nullptr, static_cast<BYTE*>(buffer), &bytes);
    dataSize = static_cast<int>(bytes);
    return status == ERROR_SUCCESS;
}

namespace {
bool WriteText(HKEY key, const std::wstring& name, const std::wstring& value, DWORD type, const char* operation) {
    // Only the text before the first NUL is stored, with one terminator.
    const std::size_t length = std::wcslen(value.c_str());
    DWORD bytes = 0;
    if (!StringDataSize(length, operation, bytes)) return false;
    return RegSetValueExW(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(value.c_str()), bytes) ==
           ERROR_SUCCESS;
}
}  // namespace

bool RegistryUtils::WriteString(const std::wstring& name, const std::wstring& value) {
    return WriteText(currentKey_, name, value, REG_SZ, kOpWriteString);
}

bool RegistryUtils::WriteExpandString(const std::wstring& name, const std::wstring& value) {
    return WriteText(currentKey_, name, value, REG_EXPAND_SZ, kOpWriteExpandString);
}

bool RegistryUtils::WriteInteger(const std::wstring& name, int value) {
    return PutData(name, &value, sizeof(value), RegInteger);
}

bool RegistryUtils::WriteBool(const std::wstring& name, bool value) { return WriteInteger(name, value ? 1 : 0); }

bool RegistryUtils::WriteLongLong(const std::wstring& name, long long value) {
    return PutData(name, &value, sizeof(value), RegLongLong);
}

bool RegistryUtils::WriteFloat(const std::wstring& name, double value) {
    return PutData(name, &value, sizeof(value), RegBinary);
}

bool RegistryUtils::WriteBinaryData(const std::wstring& name, void* data, int size) {
    return PutData(name, data, size, RegBinary);
}

bool RegistryUtils::DeleteValue(const std::wstring& name) {
    return CheckResult(RegDeleteValueW(currentKey_, name.c_str()));
}

bool RegistryUtils::RenameValue(const std::wstring& oldName, std::wstring& newName) {
    const int size = GetDataSize(oldName);
    RegDataInfo existing;
    if (GetDataInfo(newName, existing) || size <= 0) return false;
    std::vector<BYTE> data;
    try {
        data.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    DWORD type = REG_NONE;
    DWORD bytes = static_cast<DWORD>(size);
    if (RegQueryValueExW(currentKey_, oldName.c_str(), nullptr, &type, data.data(), &bytes) != ERROR_SUCCESS) {
        return false;
    }
    // The copy is written under the new name first, with the stored type (a REG_MULTI_SZ
    // stays one), so that no failure can lose the value.
    if (RegSetValueExW(currentKey_, newName.c_str(), 0, type, data.data(), bytes) != ERROR_SUCCESS) return false;
    if (!CheckResult(RegDeleteValueW(currentKey_, oldName.c_str()))) {
        RegDeleteValueW(currentKey_, newName.c_str());
        return false;
    }
    return true;
}

// ---- hives and remote registry ----

namespace {
const wchar_t* WithoutLeadingBackslash(const std::wstring& key) {
    return key.c_str() + ((!key.empty() && key[0] == L'\\') ? 1 : 0);
}
}  // namespace

bool RegistryUtils::LoadKey(const std::wstring& key, const std::wstring& fileName) {
    return RegLoadKeyW(rootKey_, WithoutLeadingBackslash(key), fileName.c_str()) == ERROR_SUCCESS;
}

bool RegistryUtils::UnLoadKey(const std::wstring& key) {
    return RegUnLoadKeyW(rootKey_, WithoutLeadingBackslash(key)) == ERROR_SUCCESS;
}

bool RegistryUtils::SaveKey(const std::wstring& key, const std::wstring& fileName) {
    UniqueHKey handle(GetKey(key));
    if (!handle) return false;
    return CheckResult(RegSaveKeyW(handle.get(), fileName.c_str(), nullptr));
}

bool RegistryUtils::RestoreKey(const std::wstring& key, const std::wstring& fileName) {
    UniqueHKey handle(GetKey(key));
    if (!handle) return false;
    return CheckResult(RegRestoreKeyW(handle.get(), fileName.c_str(), 0));
}

bool RegistryUtils::ReplaceKey(const std::wstring& key, const std::wstring& fileName,
                               const std::wstring& backupFileName) {
    ResolvedKey resolved = Resolve(*this, key);
    return CheckResult(
        RegReplaceKeyW(resolved.base, resolved.text.c_str(), fileName.c_str(), backupFileName.c_str()));
}

bool RegistryUtils::RegistryUtilsConnect(const std::wstring& machineName) {
    HKEY connected = nullptr;
    if (!CheckResult(RegConnectRegistryW(machineName.empty() ? nullptr : machineName.c_str(), rootKey_, &connected))) {
        return false;
    }
    // An earlier connected root key would otherwise never be closed.
    if (closeRootKey_ && rootKey_ != connected) CloseOwnedRoot();
    rootKey_ = connected;
    closeRootKey_ = true;
    return true;
}

HKEY RegistryUtils::FeathRootKey(std::wstring path, std::wstring& rest) {
    if (!path.empty() && path[0] == L'\\') path.erase(0, 1);
    rest = path;
    const std::wstring first = TextUtils::ToUpper(TextUtils::Fetch(rest, L"\\"));
    for (const RootKeyName& entry : kRootKeyNames) {
        if (first == entry.name) return PredefinedKey(entry.value);
    }
    rest = path;
    return rootKey_;
}

// ---- one-shot functions ----

bool RegistryUtils::GetValue(HKEY root, const std::wstring& key, const std::wstring& name, unsigned long& value,
                             unsigned long access) {
    RegistryUtils registry(access);
    registry.SetRootKey(root);
    if (!registry.OpenKeyReadOnly(key)) return false;
    DWORD number = 0;
    int size = sizeof(number);
    RegDataType type = RegUnknown;
    if (!registry.GetData(name, &number, size, type) || type != RegInteger || size != sizeof(number)) return false;
    value = number;
    return true;
}

bool RegistryUtils::GetValue(HKEY root, const std::wstring& key, const std::wstring& name, int& value,
                             unsigned long access) {
    RegistryUtils registry(access);
    registry.SetRootKey(root);
    return registry.OpenKeyReadOnly(key) && registry.ReadInteger(name, value);
}

bool RegistryUtils::GetValue(HKEY root, const std::wstring& key, const std::wstring& name, long long& value,
                             unsigned long access) {
    RegistryUtils registry(access);
    registry.SetRootKey(root);
    return registry.OpenKeyReadOnly(key) && registry.ReadLongLong(name, value);
}

bool RegistryUtils::GetValue(HKEY root, const std::wstring& key, const std::wstring& name, std::wstring& value,
                             unsigned long access) {
    RegistryUtils registry(access);
    registry.SetRootKey(root);
    return registry.OpenKeyReadOnly(key) && registry.ReadString(name, value);
}

bool RegistryUtils::GetValue(HKEY root, const std::wstring& key, const std::wstring& name, void* buffer,
                             int bufferSize, int& dataSize, unsigned long access) {
    RegistryUtils registry(access);
    registry.SetRootKey(root);
    return registry.OpenKeyReadOnly(key) && registry.ReadBinaryData(name, buffer, bufferSize, dataSize);
}

bool RegistryUtils::SetValue(HKEY root, const std::wstring& key, const std::wstring& name, const int& value,
                             unsigned long access) {
    RegistryUtils registry(access);
    registry.SetRootKey(root);
    return registry.OpenKey(key, true) && registry.WriteInteger(name, value);
}

bool RegistryUtils::SetValue(HKEY root, const std::wstring& key, const std::wstring& name,
                             const unsigned long& value, unsigned long access) {
    RegistryUtils registry(access);
    registry.SetRootKey(root);
    DWORD number = value;
    return registry.OpenKey(key, true) && registry.PutData(name, &number, sizeof(number), RegInteger);
}

bool RegistryUtils::SetValue(HKEY root, const std::wstring& key, const std::wstring& name, const long long& value,
                             unsigned long access) {
    RegistryUtils registry(access);
    registry.SetRootKey(root);
    return registry.OpenKey(key, true) && registry.WriteLongLong(name, value);
}

bool RegistryUtils::SetValue(HKEY root, const std::wstring& key, const std::wstring& name,
                             const std::wstring& value, unsigned long access) {
    RegistryUtils registry(access);
    registry.SetRootKey(root);
    return registry.OpenKey(key, true) && registry.WriteString(name, value);
}

bool RegistryUtils::SetValue(HKEY root, const std::wstring& key, const std::wstring& name, void* data, int size,
                             unsigned long access) {
    RegistryUtils registry(access);
    registry.SetRootKey(root);
    return registry.OpenKey(key, true) && registry.WriteBinaryData(name, data, size);
}

bool RegistryUtils::GetKeys(HKEY root, const std::wstring& key, std::vector<std::wstring>& list,
                            unsigned long access) {
    RegistryUtils registry(access);
    registry.SetRootKey(root);
    return registry.OpenKeyReadOnly(key) && registry.GetKeyNames(list);
}

bool RegistryUtils::GetNames(HKEY root, const std::wstring& key, std::vector<std::wstring>& list,
                             unsigned long access) {
    RegistryUtils registry(access);
    registry.SetRootKey(root);
    return registry.OpenKeyReadOnly(key) && registry.GetValueNames(list);
}

bool RegistryUtils::DelName(HKEY root, const std::wstring& key, const std::wstring& name, unsigned long access) {
    RegistryUtils registry(access);
    registry.SetRootKey(root);
    return registry.OpenKey(key, true) && registry.DeleteValue(name);
}

bool RegistryUtils::DelKey(HKEY root, const std::wstring& key, unsigned long access) {
    RegistryUtils registry(access);
    registry.SetRootKey(root);
    return registry.DeleteKey(key);
}

void RegistryUtils::SetRegTezoServicePath(bool quote) {
    UniqueHKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kServiceKey, 0, KEY_ALL_ACCESS, key.put()) != ERROR_SUCCESS) return;
    // One character is kept back so that the text read is always terminated.
    wchar_t path[kServicePathBufferChars] = {};
    DWORD type = REG_NONE;
    DWORD bytes = sizeof(path) - sizeof(wchar_t);
    if (RegQueryValueExW(key.get(), kServiceImagePath, nullptr, &type, reinterpret_cast<BYTE*>(path), &bytes) !=
        ERROR_SUCCESS) {
        return;
    }
    std::string narrow;
    if (!RewriteServicePath(path, quote, narrow)) return;
    RegSetValueExA(key.get(), "ImagePath", 0, type, reinterpret_cast<const BYTE*>(narrow.c_str()),
                   static_cast<DWORD>(narrow.size()));
}

}  // namespace VxTolvar
