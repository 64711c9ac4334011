// One lock interface over two kinds of operating-system lock: CommonLock, a critical section
// for the threads of one process, and NamedMutexLock, a named mutex shared by processes of
// different users. AutoLock holds either for a scope. Locks are neither copied nor assigned.
#pragma once

#include <windows.h>

#include "tolvar/export.h"

namespace VxTolvar {

class TOLVAR_API BaseLock {
public:
    BaseLock() = default;
    virtual ~BaseLock();
    BaseLock(const BaseLock&) = delete;
    BaseLock& operator=(const BaseLock&) = delete;

    // The base versions do nothing; TryLock gives 0.
    virtual void Lock();
    virtual void UnLock();
    virtual int TryLock();
};

// A critical section: recursive for the owning thread; every Lock needs its UnLock.
class TOLVAR_API CommonLock : public BaseLock {
public:
    CommonLock();
    ~CommonLock() override;

    void Lock() override;
    void UnLock() override;
    // Nonzero when the section was taken.
    int TryLock() override;

private:
    friend struct LocksLayout;  // compile-time check of the field layout
    CRITICAL_SECTION m_section;
};

// A named mutex that authenticated users may wait on and release, and nothing more: only
// SYSTEM, the administrators and the user who created it may change it (its DACL, its owner);
// guests and anonymous logons may not use it. Recursive for the owning thread.
class TOLVAR_API NamedMutexLock : public BaseLock {
public:
    // Creates the mutex `name`, or opens it when it exists, asking only for the rights to wait
    // on and release it (so a mutex of the name that another user created opens too). When it
    // can be neither created nor opened (a name the caller may not use, another kind of object,
    // a mutex whose DACL refuses us) logs "NamedMutexLock Init Failed!" at level 4 and stays
    // usable: Lock logs, TryLock gives 0, UnLock does nothing.
    explicit NamedMutexLock(const wchar_t* name);
    // Releases the mutex once (ReleaseMutex) and closes the handle. The release assumes the
    // destroying thread holds the mutex and does nothing otherwise; ownership is the thread's,
    // not the object's, so it also gives back a hold taken through another object of the same
    // name, and a hold taken twice keeps one.
    ~NamedMutexLock() override;

    // Waits without limit. Logs "NamedMutexLock Lock Failed!" when the wait gives anything but
    // plain ownership: for an abandoned mutex (its holder ended without releasing it) the
    // caller then owns it all the same; for a failed wait it does not.
    void Lock() override;
    void UnLock() override;
    // 1 when the mutex was taken within 1 ms / `milliseconds`, else 0. A mutex found abandoned
    // is released again at once and gives 0, so that a 0 never leaves the caller holding it.
    int TryLock() override;
    int TryLock(unsigned long milliseconds);

private:
    friend struct LocksLayout;  // compile-time check of the field layout
    HANDLE m_mutex;  // null when neither creation nor opening succeeded
};

// Converts the mutexes' security descriptor
// "D:(D;OICI;GA;;;BG)(D;OICI;GA;;;AN)(A;OICI;GA;;;AU)(A;OICI;GA;;;BA)" (revision 1) into
// `attributes->lpSecurityDescriptor`; false for a null `attributes` or a failed conversion.
// The caller releases the descriptor with LocalFree.
TOLVAR_API bool CreateDACL(SECURITY_ATTRIBUTES* attributes);

// Holds a lock for its own lifetime (not owning it; a null lock does nothing). Destroy it on
// the thread that created it.
class TOLVAR_API AutoLock {
public:
    explicit AutoLock(BaseLock* lock);
    // With `alreadyLocked` the lock the thread holds is only released at the end.
    AutoLock(BaseLock* lock, bool alreadyLocked);
    virtual ~AutoLock();
    AutoLock(const AutoLock&) = delete;
    AutoLock& operator=(const AutoLock&) = delete;

private:
    friend struct LocksLayout;  // compile-time check of the field layout
    BaseLock* m_lock;
};

}  // namespace VxTolvar
