// RegistryUtils: the object and its settings, the root key's owner, key resolution and the
// opening of keys. Values, enumeration, deletes, hives and the one-shot functions have their
// own files beside this one.
#include "tolvar/registry/registry_utils.h"

#include <cstdint>
#include <cwchar>
#include <string>
#include <utility>

#include "core/layout_check.h"
#include "core/log.h"
#include "core/win_handles.h"
#include "registry/registry_internal.h"
#include "tolvar/core/text_utils.h"

namespace VxTolvar {

using win::UniqueHKey;

namespace registry_detail {

// The null test comes first because wmemchr must not be given a null pointer. Only `length`
// characters are searched, so the terminator does not count: an empty text passes, while three
// characters with a NUL in the middle fail.
bool IsRegistryName(const wchar_t* text, std::size_t length) noexcept {
    return text != nullptr && std::wmemchr(text, L'\0', length) == nullptr;
}

// The pointer belongs to `text` and is valid only while that string lives unchanged.
const wchar_t* RegistryName(const std::wstring& text) noexcept {
    return IsRegistryName(text.data(), text.size()) ? text.c_str() : nullptr;
}

// With a current key open, A\B leads to the current key and \A\B to the root key with the text
// A\B. A lone backslash gives the root key with an empty text of length 0. The result owns
// nothing: neither `base` nor `text` may outlive the object and the string they came from.
ResolvedKey Resolve(RegistryUtils& self, const std::wstring& key) noexcept {
    const wchar_t* text = RegistryName(key);
    if (!text) return {nullptr, nullptr, 0, false};
    if (!key.empty() && key[0] == L'\\') return {self.GetRootKey(), text + 1, key.size() - 1, false};
    HKEY current = self.GetCurrentKey();
    return {current ? current : self.GetRootKey(), text, key.size(), current != nullptr};
}

// From the current path A, the text B gives A\B and \C gives C. When the root key itself is
// current its path is empty, and B gives \B, which Resolve again leads to B under the root key.
std::wstring JoinPath(const std::wstring& currentPath, const ResolvedKey& resolved) {
    std::wstring text(resolved.text, resolved.length);
    if (!resolved.underCurrent) return text;
    if (text.empty()) return currentPath;  // a second handle to the current key
    return currentPath + L"\\" + text;
}

}  // namespace registry_detail

using namespace registry_detail;

namespace {

// In a 64-bit process 0x80000002 becomes 0xFFFFFFFF80000002, the value of HKEY_LOCAL_MACHINE.
// Without the step through int32_t the upper half would be zero and the handle would match
// nothing.
HKEY PredefinedKey(std::uint32_t value) {
    // The predefined handles are 32-bit values sign-extended to the pointer width.
    return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<std::int32_t>(value))));
}

// Both bounds are sign-extended like the handles themselves, so the comparison holds for either
// pointer width. Adopt uses the answer to avoid owning such a handle.
bool IsPredefined(HKEY key) {
    const ULONG_PTR value = reinterpret_cast<ULONG_PTR>(key);
    return value >= reinterpret_cast<ULONG_PTR>(PredefinedKey(0x80000000u)) &&
           value <= reinterpret_cast<ULONG_PTR>(PredefinedKey(0x800000FFu));
}

// The value stays an integer because a handle made by reinterpret_cast could not be part of a
// constexpr table.
struct RootKeyName {
    const wchar_t* name;
    std::uint32_t value;
};
// Names must be in upper case: FeathRootKey converts its text to upper case and then compares
// exactly.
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

}  // namespace

// ---- the root key's owner ----

void RegistryUtils::ReleaseRootKey() noexcept {
    if (closeRootKey_) UniqueHKey closing(rootKey_);
    closeRootKey_ = false;
}

void RegistryUtils::BorrowRootKey(HKEY key) noexcept {
    if (key == rootKey_) return;
    ReleaseRootKey();
    rootKey_ = key;
}

void RegistryUtils::AdoptRootKey(HKEY key) noexcept {
    // The system may hand back the very handle it was given (a local connection under Wine
    // does): then whoever owned it still does.
    if (key == rootKey_) return;
    ReleaseRootKey();
    rootKey_ = key;
    closeRootKey_ = key != nullptr && !IsPredefined(key);
}

void RegistryUtils::ConnectRootKey(HKEY key) noexcept {
    if (key == rootKey_) return;
    // Callers of the connect hold on to the root key it replaces (they may have taken it with
    // GetRootKey and use it still), so it is handed over, not closed.
    rootKey_ = key;
    closeRootKey_ = key != nullptr && !IsPredefined(key);
}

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

RegistryUtils::RegistryUtils(const RegistryUtils& other) : RegistryUtils(KEY_ALL_ACCESS) {
    CopyFrom(other, kOpRegistryUtils);
}

RegistryUtils& RegistryUtils::operator=(const RegistryUtils& other) {
    if (this != &other) {
        CloseKey();
        BorrowRootKey(nullptr);
        CopyFrom(other, kOpAssign);
    }
    return *this;
}

RegistryUtils::~RegistryUtils() {
    CloseKey();
    ReleaseRootKey();
}

void RegistryUtils::CopyFrom(const RegistryUtils& other, const char* operation) noexcept {
    lazyWrite_ = other.lazyWrite_;
    access_ = other.access_;
    lastResult_ = other.lastResult_;
    deleteWithView_ = other.deleteWithView_;
    if (other.closeRootKey_) {
        // A connected root key belongs to one object only: the copy opens its own handle,
        // and without one it must not fall back to some other hive.
        UniqueHKey root;
        if (RegOpenKeyExW(other.rootKey_, nullptr, 0, other.access_, root.put()) == ERROR_SUCCESS) {
            AdoptRootKey(root.release());
        } else {
            BorrowRootKey(nullptr);
        }
    } else {
        BorrowRootKey(other.rootKey_);
    }
    if (!other.currentKey_) return;
    // Without memory for the path the copy starts without a current key.
    Guarded(operation, false, [&] {
        UniqueHKey current;
        if (RegOpenKeyExW(other.currentKey_, nullptr, 0, other.access_, current.put()) != ERROR_SUCCESS) return false;
        std::wstring path = other.currentPath_;
        TakeCurrentKey(current.release(), std::move(path));
        return true;
    });
}

HKEY RegistryUtils::GetRootKey() { return rootKey_; }

void RegistryUtils::SetRootKey(HKEY key) {
    if (key == rootKey_) return;
    BorrowRootKey(key);
    CloseKey();
}

HKEY RegistryUtils::GetCurrentKey() { return currentKey_; }

std::wstring RegistryUtils::GetCurrentPath() {
    return Guarded(kOpGetCurrentPath, std::wstring(), [&] { return currentPath_; });
}

bool RegistryUtils::GetLazyWrite() { return lazyWrite_; }
void RegistryUtils::SetLazyWrite(bool lazyWrite) { lazyWrite_ = lazyWrite; }
unsigned long RegistryUtils::GetAccess() { return access_; }
void RegistryUtils::SetAccess(unsigned long access) { access_ = access; }

// Stores the code before judging it, so a success overwrites an earlier error. KeyExists and
// GetKey do not come through here and leave the last code as it was.
bool RegistryUtils::CheckResult(int code) {
    lastResult_ = code;
    return code == ERROR_SUCCESS;
}

HKEY RegistryUtils::GetBaseKey(bool relative) { return (currentKey_ && relative) ? currentKey_ : rootKey_; }

void RegistryUtils::SetCurrentKey(HKEY key) { currentKey_ = key; }

void RegistryUtils::ChangeKey(HKEY key, const std::wstring& path) {
    UniqueHKey incoming(key);  // closed again if the path cannot be copied
    GuardedVoid(kOpChangeKey, [&] {
        // Copied before the old key is closed, so running out of memory leaves the current key and
        // its path untouched.
        std::wstring copy = path;
        TakeCurrentKey(incoming.release(), std::move(copy));
    });
}

// Takes ownership of `key` and changes handle and path together, with nothing that can fail
// between them. `key` must not be the handle already held, since that one is closed first.
void RegistryUtils::TakeCurrentKey(HKEY key, std::wstring&& path) noexcept {
    CloseKey();
    currentKey_ = key;
    currentPath_ = std::move(path);
}

// ---- keys ----

bool RegistryUtils::OpenKey(const std::wstring& key, bool canCreate) {
    return Guarded(kOpOpenKey, false, [&] {
        ResolvedKey resolved = Resolve(*this, key);
        if (!resolved) return CheckResult(ERROR_INVALID_PARAMETER);
        UniqueHKey handle;
        LSTATUS status;
        // An empty text means the base key itself, which already exists, so it is opened even when
        // creation is allowed.
        if (canCreate && resolved.length > 0) {
            status = RegCreateKeyExW(resolved.base, resolved.text, 0, nullptr, REG_OPTION_NON_VOLATILE, access_,
                                     nullptr, handle.put(), nullptr);
        } else {
            status = RegOpenKeyExW(resolved.base, resolved.text, 0, access_, handle.put());
        }
        if (!CheckResult(status)) return false;
        // Built before TakeCurrentKey, which clears `currentPath_`, the text it starts from. Up to
        // here the old key is still current, so a failure leaves it open.
        std::wstring path = JoinPath(currentPath_, resolved);
        TakeCurrentKey(handle.release(), std::move(path));
        return true;
    });
}

bool RegistryUtils::OpenKey(HKEY root, const std::wstring& key, bool canCreate) {
    // The change of root key stays in force even when the open that follows fails.
    SetRootKey(root);
    return OpenKey(key, canCreate);
}

bool RegistryUtils::OpenKeyReadOnly(const std::wstring& key) {
    return Guarded(kOpOpenKeyReadOnly, false, [&] {
        ResolvedKey resolved = Resolve(*this, key);
        if (!resolved) return CheckResult(ERROR_INVALID_PARAMETER);
        const unsigned long view = access_ & kViewMask;
        // Widest read rights first; a key that grants less still opens with what it grants.
        const unsigned long masks[] = {view | KEY_READ, view | kReadControlEnumQuery, view | KEY_QUERY_VALUE};
        // Any error moves on to the next mask, not just a refused access, so the code left after a
        // failure is that of the last attempt.
        for (unsigned long mask : masks) {
            UniqueHKey handle;
            if (CheckResult(RegOpenKeyExW(resolved.base, resolved.text, 0, mask, handle.put()))) {
                std::wstring path = JoinPath(currentPath_, resolved);
                // The object keeps the narrower mask: one built with KEY_ALL_ACCESS has KEY_READ
                // and its view bits after a first-try success, and later OpenKey and GetKey calls
                // ask for no more. It is set after the path is built, so an exception there leaves
                // it alone.
                access_ = mask;
                TakeCurrentKey(handle.release(), std::move(path));
                return true;
            }
        }
        return false;
    });
}

bool RegistryUtils::OpenKeyReadOnly(HKEY root, const std::wstring& key) {
    SetRootKey(root);
    return OpenKeyReadOnly(key);
}

void RegistryUtils::CloseKey() {
    // The member is emptied first, while the handle lives until the end of the function, so the
    // flush below still has an open key. Calling this without a current key is harmless.
    UniqueHKey closing(std::exchange(currentKey_, nullptr));
    if (closing && !lazyWrite_) RegFlushKey(closing.get());
    currentPath_.clear();
}

// The new handle is closed on return and the current key does not change. A key that already
// exists is opened, which counts as success if full access is granted.
bool RegistryUtils::CreateKey(const std::wstring& key) {
    ResolvedKey resolved = Resolve(*this, key);
    if (!resolved) return CheckResult(ERROR_INVALID_PARAMETER);
    UniqueHKey handle;
    return CheckResult(RegCreateKeyExW(resolved.base, resolved.text, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                       KEY_ALL_ACCESS | (access_ & kViewMask), nullptr, handle.put(), nullptr));
}

// False also covers a key that exists but refuses these read rights.
bool RegistryUtils::KeyExists(const std::wstring& key) {
    ResolvedKey resolved = Resolve(*this, key);
    if (!resolved) return false;
    UniqueHKey handle;
    return RegOpenKeyExW(resolved.base, resolved.text, 0, kReadControlEnumQuery | (access_ & kViewMask),
                         handle.put()) == ERROR_SUCCESS;
}

// The caller owns the returned handle and must close it, as SaveKey does through UniqueHKey.
HKEY RegistryUtils::GetKey(const std::wstring& key) {
    ResolvedKey resolved = Resolve(*this, key);
    if (!resolved) return nullptr;
    UniqueHKey handle;
    if (RegOpenKeyExW(resolved.base, resolved.text, 0, access_, handle.put()) != ERROR_SUCCESS) return nullptr;
    return handle.release();
}

void RegistryUtils::MoveKey(const std::wstring&, const std::wstring&, bool) {}

HKEY RegistryUtils::FeathRootKey(std::wstring path, std::wstring& rest) {
    HKEY found = rootKey_;
    const bool done = Guarded(kOpFeathRootKey, false, [&] {
        if (!path.empty() && path[0] == L'\\') path.erase(0, 1);
        rest = path;
        const std::wstring first = TextUtils::ToUpper(TextUtils::Fetch(rest, L"\\"));
        for (const RootKeyName& entry : kRootKeyNames) {
            if (first == entry.name) {
                found = PredefinedKey(entry.value);
                return true;
            }
        }
        rest = path;
        return true;
    });
    if (!done) {
        rest.clear();
        return rootKey_;
    }
    return found;
}

}  // namespace VxTolvar

// ---- the binary layout callers were built against (x64) ----

namespace VxTolvar {

struct RegistryUtilsLayout {
    TOLVAR_LAYOUT_BEGIN
    // The virtual table pointer comes first (the destructor is virtual).
    TOLVAR_FIELD(RegistryUtils, rootKey_, HKEY, 8);
    TOLVAR_FIELD(RegistryUtils, currentKey_, HKEY, 16);
    TOLVAR_FIELD(RegistryUtils, lazyWrite_, bool, 24);
    TOLVAR_FIELD(RegistryUtils, currentPath_, std::wstring, 32);
    TOLVAR_FIELD(RegistryUtils, closeRootKey_, bool, 64);
    TOLVAR_FIELD(RegistryUtils, access_, unsigned long, 68);
    TOLVAR_FIELD(RegistryUtils, lastResult_, long, 72);
    TOLVAR_FIELD(RegistryUtils, deleteWithView_, bool, 76);
    TOLVAR_SIZE(RegistryUtils, 80);

    TOLVAR_FIELD(RegistryUtils::RegDataInfo, DataType, RegistryUtils::RegDataType, 0);
    TOLVAR_FIELD(RegistryUtils::RegDataInfo, DataSize, int, 4);
    TOLVAR_SIZE(RegistryUtils::RegDataInfo, 8);
    static_assert(sizeof(RegistryUtils::RegDataType) == 4, "RegDataType is a 32-bit enumeration");

    TOLVAR_FIELD(RegistryUtils::RegKeyInfo, SubKeyCount, unsigned long, 0);
    TOLVAR_FIELD(RegistryUtils::RegKeyInfo, MaxSubKeyNameLength, unsigned long, 4);
    TOLVAR_FIELD(RegistryUtils::RegKeyInfo, ValueCount, unsigned long, 8);
    TOLVAR_FIELD(RegistryUtils::RegKeyInfo, MaxValueNameLength, unsigned long, 12);
    TOLVAR_FIELD(RegistryUtils::RegKeyInfo, MaxValueDataSize, unsigned long, 16);
    TOLVAR_FIELD(RegistryUtils::RegKeyInfo, LastWriteTime, FILETIME, 20);
    TOLVAR_SIZE(RegistryUtils::RegKeyInfo, 28);
    TOLVAR_LAYOUT_END
};

}  // namespace VxTolvar
