/*
 * Offers a critical section and a named mutex behind one lock interface, and a scope guard that
 * works with either. CommonLock serves threads of one process, while NamedMutexLock can be shared
 * between processes that use the same name. AutoLock calls Lock and UnLock through the base class,
 * so the lock object must outlive the guard. NamedMutexLock counts in m_holds the holds taken
 * through it, and its destructor uses that count to give back what is left.
 */
#include "tolvar/core/locks.h"

#include <sddl.h>

#include "core/log.h"
#include "core/win_handles.h"

namespace VxTolvar {

namespace {

// The two deny entries, for guests and anonymous logons, come before the entries that grant full
// access to authenticated users and administrators. Windows checks the entries in order, so a
// grant placed first could win over a denial.
const wchar_t kMutexSddl[] = L"D:(D;OICI;GA;;;BG)(D;OICI;GA;;;AN)(A;OICI;GA;;;AU)(A;OICI;GA;;;BA)";
constexpr DWORD kTryLockWait = 1;  // milliseconds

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

NamedMutexLock::NamedMutexLock(const wchar_t* name) : m_mutex(nullptr), m_holds(0) {
    win::UniqueHandle mutex;
    {
        SECURITY_ATTRIBUTES attributes = {sizeof attributes, nullptr, FALSE};
        CreateDACL(&attributes);
        // Owns the descriptor until the end of this block, because CreateMutexW still reads it on
        // the next line.
        win::UniqueLocal descriptor(attributes.lpSecurityDescriptor);
        // FALSE means that the creating thread does not own the mutex yet, which matches m_holds
        // starting at 0.
        mutex.reset(CreateMutexW(&attributes, FALSE, name));
    }
    if (!mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        mutex.reset(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, name));
    }
    if (!mutex) LogError("VxTolvar::NamedMutexLock::NamedMutexLock", "NamedMutexLock Init Failed!");
    m_mutex = mutex.release();
}

NamedMutexLock::~NamedMutexLock() {
    win::UniqueHandle mutex(m_mutex);
    // Only the holds taken here: a release without one would take away the thread's hold
    // through another object of the same name. A thread that does not own the mutex gets a
    // failed release, which changes nothing.
    while (mutex && m_holds.load() > 0 && ReleaseMutex(mutex.get())) --m_holds;
}

void NamedMutexLock::Lock() {
    DWORD result = WaitForSingleObject(m_mutex, INFINITE);
    // An abandoned mutex, whose owner ended without releasing it, still passes to this thread, so
    // it counts as a hold and needs a release.
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) ++m_holds;
    if (result != WAIT_OBJECT_0) LogError("VxTolvar::NamedMutexLock::Lock", "NamedMutexLock Lock Failed!");
}

void NamedMutexLock::UnLock() {
    if (m_mutex == nullptr) return;
    // The count drops only after a successful release, so a call from a thread that does not own
    // the mutex leaves it unchanged.
    if (ReleaseMutex(m_mutex) && m_holds.load() > 0) --m_holds;
}

int NamedMutexLock::TryLock() { return TryLock(kTryLockWait); }

// Returns 1 only for a normal acquisition, which the caller must match with UnLock. After a 0 the
// caller holds nothing new and must not unlock.
int NamedMutexLock::TryLock(unsigned long milliseconds) {
    if (m_mutex == nullptr) return 0;
    DWORD result = WaitForSingleObject(m_mutex, milliseconds);
    if (result == WAIT_OBJECT_0) {
        ++m_holds;
        return 1;
    }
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

}  // namespace VxTolvar
