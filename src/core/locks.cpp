#include "tolvar/core/locks.h"

#include <sddl.h>

#include <cwchar>
#include <string>

#include "core/layout_check.h"
#include "core/log.h"
#include "core/win_handles.h"

namespace VxTolvar {

namespace {

// The two deny entries, for guests and anonymous logons, come before the entries that grant full
// access to authenticated users and administrators. Windows checks the entries in order, so a
// grant placed first could win over a denial.
const wchar_t kMutexSddl[] = L"D:(D;OICI;GA;;;BG)(D;OICI;GA;;;AN)(A;OICI;GA;;;AU)(A;OICI;GA;;;BA)";
constexpr DWORD kTryLockWait = 1;  // milliseconds

// What taking and giving back the lock needs; everything a user of the lock is granted.
constexpr DWORD kMutexUseRights = SYNCHRONIZE | MUTEX_MODIFY_STATE;

// The string form of the calling thread's user SID (its impersonation token's, if any), or "".
std::wstring CurrentUserSid() {
    win::UniqueHandle token;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, token.put()) &&
        !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) {
        return std::wstring();
    }
    union {
        TOKEN_USER user;
        unsigned char bytes[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    } info;
    DWORD size = 0;
    if (!GetTokenInformation(token.get(), TokenUser, &info, sizeof info, &size)) return std::wstring();
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(info.user.User.Sid, &text)) return std::wstring();
    win::UniqueLocal owner(text);
    return text;
}

// The lock's own descriptor: guests and anonymous logons are refused; other authenticated
// users may only wait on the mutex and release it, so none of them can rewrite its DACL, take
// its ownership or hand it out with more rights; SYSTEM, the administrators and the user who
// created it have every right. (A mutex has no children: nothing to inherit.)
std::wstring LockSddl() {
    std::wstring sddl = L"D:(D;;GA;;;BG)(D;;GA;;;AN)(A;;GA;;;SY)(A;;GA;;;BA)";
    const std::wstring creator = CurrentUserSid();
    if (!creator.empty()) sddl += L"(A;;GA;;;" + creator + L")";
    wchar_t use[16];
    swprintf(use, 16, L"0x%lx", static_cast<unsigned long>(kMutexUseRights));
    sddl += std::wstring(L"(A;;") + use + L";;;AU)";
    return sddl;
}

}  // namespace

// ---- BaseLock ---------------------------------------------------------------------------------

BaseLock::~BaseLock() = default;
void BaseLock::Lock() {}
void BaseLock::UnLock() {}
// The base class locks nothing, so it reports that the lock was not taken.
int BaseLock::TryLock() { return 0; }

// ---- CommonLock -------------------------------------------------------------------------------

CommonLock::CommonLock() { InitializeCriticalSection(&m_section); }
CommonLock::~CommonLock() { DeleteCriticalSection(&m_section); }
void CommonLock::Lock() { EnterCriticalSection(&m_section); }
void CommonLock::UnLock() { LeaveCriticalSection(&m_section); }
// The thread that already owns the section succeeds again, and each success needs its own UnLock.
int CommonLock::TryLock() { return TryEnterCriticalSection(&m_section) ? 1 : 0; }

// ---- NamedMutexLock ---------------------------------------------------------------------------

bool CreateDACL(SECURITY_ATTRIBUTES* attributes) {
    if (attributes == nullptr) return false;
    // The system allocates the descriptor, and the caller must free it with LocalFree.
    return ConvertStringSecurityDescriptorToSecurityDescriptorW(kMutexSddl, SDDL_REVISION_1,
                                                                &attributes->lpSecurityDescriptor, nullptr) != FALSE;
}

NamedMutexLock::NamedMutexLock(const wchar_t* name) : m_mutex(nullptr) {
    win::UniqueHandle mutex;
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(LockSddl().c_str(), SDDL_REVISION_1, &raw, nullptr)) {
        win::UniqueLocal descriptor(raw);
        SECURITY_ATTRIBUTES attributes = {sizeof attributes, raw, FALSE};
        // Asking for no more than the lock needs: a mutex another user created grants us only
        // that, and CreateMutexW (all rights) would be refused on it. CreateMutexExW opens an
        // existing mutex of the name itself, so no separate open is needed.
        mutex.reset(CreateMutexExW(&attributes, name, 0, kMutexUseRights));
    }
    if (!mutex) LogError("VxTolvar::NamedMutexLock::NamedMutexLock", "NamedMutexLock Init Failed!");
    m_mutex = mutex.release();
}

NamedMutexLock::~NamedMutexLock() {
    win::UniqueHandle mutex(m_mutex);
    if (mutex) ReleaseMutex(mutex.get());  // fails, changing nothing, when this thread holds none
}

void NamedMutexLock::Lock() {
    DWORD result = WaitForSingleObject(m_mutex, INFINITE);
    if (result != WAIT_OBJECT_0) LogError("VxTolvar::NamedMutexLock::Lock", "NamedMutexLock Lock Failed!");
}

void NamedMutexLock::UnLock() {
    if (m_mutex != nullptr) ReleaseMutex(m_mutex);
}

int NamedMutexLock::TryLock() { return TryLock(kTryLockWait); }

int NamedMutexLock::TryLock(unsigned long milliseconds) {
    if (m_mutex == nullptr) return 0;
    DWORD result = WaitForSingleObject(m_mutex, milliseconds);
    if (result == WAIT_OBJECT_0) return 1;
    if (result == WAIT_ABANDONED) ReleaseMutex(m_mutex);  // owned after all: give it back
    return 0;
}

// ---- AutoLock ---------------------------------------------------------------------------------

AutoLock::AutoLock(BaseLock* lock) : m_lock(lock) {
    if (m_lock) m_lock->Lock();
}

// With alreadyLocked set, the guard takes over a hold the caller already has: the destructor still
// unlocks, so the caller must not do so as well.
AutoLock::AutoLock(BaseLock* lock, bool alreadyLocked) : m_lock(lock) {
    if (m_lock && !alreadyLocked) m_lock->Lock();
}

AutoLock::~AutoLock() {
    if (m_lock) m_lock->UnLock();
}

// ---- the binary layout callers were built against (x64) ----

struct LocksLayout {
    TOLVAR_LAYOUT_BEGIN
    // Each class starts with its virtual table pointer.
    TOLVAR_SIZE(BaseLock, 8);
    TOLVAR_FIELD(CommonLock, m_section, CRITICAL_SECTION, 8);
    TOLVAR_SIZE(CommonLock, 48);
    TOLVAR_FIELD(NamedMutexLock, m_mutex, HANDLE, 8);
    TOLVAR_SIZE(NamedMutexLock, 16);
    TOLVAR_FIELD(AutoLock, m_lock, BaseLock*, 8);
    TOLVAR_SIZE(AutoLock, 16);
    TOLVAR_LAYOUT_END
};

}  // namespace VxTolvar
