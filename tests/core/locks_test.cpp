// Locks: the critical section and its scope guard in one process; the named mutex between this
// process and lock_helper (exclusion, an abandoned holder, the destructor's release), its
// security descriptor read back from the system, names the system refuses, and the objects'
// layout.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "core/win_handles.h"
#include "support/child_process.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "tolvar/core/locks.h"

using VxTolvar::AutoLock;
using VxTolvar::BaseLock;
using VxTolvar::CommonLock;
using VxTolvar::NamedMutexLock;

namespace {

const wchar_t kSddl[] = L"D:(D;OICI;GA;;;BG)(D;OICI;GA;;;AN)(A;OICI;GA;;;AU)(A;OICI;GA;;;BA)";
const wchar_t kInitFailed[] = L"NamedMutexLock Init Failed!(VxTolvar::NamedMutexLock::NamedMutexLock)";
const wchar_t kLockFailed[] = L"NamedMutexLock Lock Failed!(VxTolvar::NamedMutexLock::Lock)";

std::wstring UniqueName(const wchar_t* what) {
    static std::atomic<unsigned> counter{0};
    return std::wstring(L"tolvar-test-") + what + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(GetTickCount()) + L"-" + std::to_wstring(counter++);
}

std::wstring Helper() { return tolvar_test::ExeDir() + L"\\lock_helper.exe"; }

// TryLock() of the mutex `name` in another process: 1 taken, 0 held elsewhere, -1 no answer.
int TryInOtherProcess(const std::wstring& name) {
    tolvar_test::ChildResult r = tolvar_test::RunChild(Helper(), L"try \"" + name + L"\"");
    if (!r.started || r.timedOut || (r.exitCode != 10 && r.exitCode != 11)) return -1;
    return static_cast<int>(r.exitCode) - 10;
}

// The helper holding the mutex in its own process until Release().
class OtherHolder {
public:
    explicit OtherHolder(const std::wstring& name)
        : ready_(CreateEventW(nullptr, TRUE, FALSE, (name + L"-ready").c_str())),
          release_(CreateEventW(nullptr, TRUE, FALSE, (name + L"-release").c_str())) {
        thread_ = std::thread([this, name] {
            result_ = tolvar_test::RunChild(Helper(), L"hold \"" + name + L"\" \"" + name + L"-ready\" \"" + name +
                                                          L"-release\"");
        });
    }
    ~OtherHolder() { Release(); }
    // True once the helper holds the mutex (up to a minute).
    bool WaitHeld() { return WaitForSingleObject(ready_.get(), 60000) == WAIT_OBJECT_0; }
    // Lets the helper unlock and waits for it to end; its exit code (0 when it went as planned).
    unsigned long Release() {
        if (thread_.joinable()) {
            SetEvent(release_.get());
            thread_.join();
        }
        return result_.started && !result_.timedOut ? result_.exitCode : 99;
    }

private:
    VxTolvar::win::UniqueHandle ready_;
    VxTolvar::win::UniqueHandle release_;
    std::thread thread_;
    tolvar_test::ChildResult result_;
};

TEST(BaseLockAndAutoLock, NullLocksAndTheBaseDoNothing) {
    { AutoLock a(nullptr); }
    { AutoLock b(nullptr, false); }
    { AutoLock c(nullptr, true); }
    BaseLock base;
    base.Lock();
    base.UnLock();
    EXPECT_EQ(base.TryLock(), 0);
}

// Whether another thread can take the critical section at this moment.
bool OtherThreadCanTake(CommonLock& lock) {
    int taken = 0;
    std::thread other([&] {
        taken = lock.TryLock();
        if (taken) lock.UnLock();
    });
    other.join();
    return taken != 0;
}

TEST(CommonLockTest, RecursiveForItsOwnerAndExclusiveForOthers) {
    CommonLock lock;
    EXPECT_TRUE(OtherThreadCanTake(lock));
    lock.Lock();
    EXPECT_NE(lock.TryLock(), 0);  // recursive
    EXPECT_FALSE(OtherThreadCanTake(lock));
    lock.UnLock();
    EXPECT_FALSE(OtherThreadCanTake(lock));  // one of two holds left
    lock.UnLock();
    EXPECT_TRUE(OtherThreadCanTake(lock));
}

TEST(CommonLockTest, AutoLockHoldsForItsScope) {
    CommonLock lock;
    {
        AutoLock guard(&lock);
        EXPECT_FALSE(OtherThreadCanTake(lock));
    }
    EXPECT_TRUE(OtherThreadCanTake(lock));
    // Already locked: the guard only releases, once, at the end.
    lock.Lock();
    lock.Lock();
    {
        AutoLock guard(&lock, true);
    }
    EXPECT_FALSE(OtherThreadCanTake(lock));
    {
        AutoLock guard(&lock, true);
    }
    EXPECT_TRUE(OtherThreadCanTake(lock));
    {
        AutoLock guard(&lock, false);
        EXPECT_FALSE(OtherThreadCanTake(lock));
    }
    EXPECT_TRUE(OtherThreadCanTake(lock));
}

// ---- named mutex between two processes --------------------------------------------------------

TEST(NamedMutexCrossProcess, TryLockIsZeroWhileTheOtherHoldsItAndOneAfter) {
    const std::wstring name = UniqueName(L"try");
    {
        // This process holds it; the helper tries.
        NamedMutexLock lock(name.c_str());
        lock.Lock();
        EXPECT_EQ(TryInOtherProcess(name), 0);
        lock.UnLock();
        EXPECT_EQ(TryInOtherProcess(name), 1);
    }
    {
        // The helper holds it; this process tries.
        NamedMutexLock lock(name.c_str());
        OtherHolder other(name);
        ASSERT_TRUE(other.WaitHeld());
        EXPECT_EQ(lock.TryLock(), 0);
        EXPECT_EQ(lock.TryLock(50), 0);
        EXPECT_EQ(other.Release(), 0u);
        EXPECT_EQ(lock.TryLock(), 1);
        lock.UnLock();
        // TryLock(0) on a free mutex takes it.
        EXPECT_EQ(lock.TryLock(0), 1);
        EXPECT_EQ(TryInOtherProcess(name), 0);
        lock.UnLock();
    }
}

// Both processes add to one counter file under the lock: no increment is lost.
TEST(NamedMutexCrossProcess, TwoProcessesExcludeEachOther) {
    const std::wstring name = UniqueName(L"count");
    tolvar_test::TempDir dir;
    const std::wstring counter = dir.File(L"counter.txt");
    ASSERT_TRUE(tolvar_test::WriteFileBytes(counter, "0"));
    constexpr int kRounds = 100;

    tolvar_test::ChildResult child;
    std::thread other([&] {
        child = tolvar_test::RunChild(Helper(), L"count \"" + name + L"\" \"" + counter + L"\" " +
                                                    std::to_wstring(kRounds));
    });
    NamedMutexLock lock(name.c_str());
    for (int i = 0; i < kRounds; ++i) {
        AutoLock guard(&lock);
        const std::string text = tolvar_test::ReadFileBytes(counter);
        const long value = text.empty() ? 0 : std::stol(text);
        ASSERT_TRUE(tolvar_test::WriteFileBytes(counter, std::to_string(value + 1)));
    }
    other.join();
    ASSERT_TRUE(child.started && !child.timedOut) << child.output;
    EXPECT_EQ(child.exitCode, 0u) << child.output;
    EXPECT_EQ(tolvar_test::ReadFileBytes(counter), std::to_string(2 * kRounds));
}

// The holder ends without releasing: Lock() logs the failure and owns the mutex all the same;
// TryLock() gives 0 and leaves it free.
TEST(NamedMutexCrossProcess, AbandonedMutex) {
    const std::wstring name = UniqueName(L"abandon");
    {
        NamedMutexLock lock(name.c_str());  // keeps the mutex alive after the helper ends
        tolvar_test::ChildResult r = tolvar_test::RunChild(Helper(), L"abandon \"" + name + L"\"");
        ASSERT_TRUE(r.started && !r.timedOut);
        tolvar_test::LogCapture log;
        lock.Lock();
        EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, kLockFailed));
        EXPECT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(TryInOtherProcess(name), 0);  // owned here
        lock.UnLock();
        EXPECT_EQ(TryInOtherProcess(name), 1);
    }
    {
        NamedMutexLock lock(name.c_str());
        tolvar_test::ChildResult r = tolvar_test::RunChild(Helper(), L"abandon \"" + name + L"\"");
        ASSERT_TRUE(r.started && !r.timedOut);
        tolvar_test::LogCapture log;
        EXPECT_EQ(lock.TryLock(), 0);
        EXPECT_TRUE(log.Lines().empty());
        EXPECT_EQ(TryInOtherProcess(name), 1);  // not left held by the 0
        EXPECT_EQ(lock.TryLock(), 1);
        lock.UnLock();
    }
}

// The destructor releases the mutex once when the destroying thread holds it. Ownership is the
// thread's, not the object's: one of two holds stays, and an object of the same name that never
// locked gives back the thread's hold all the same.
TEST(NamedMutexHolds, DestructorReleasesOnce) {
    const std::wstring name = UniqueName(L"holds");
    NamedMutexLock keeper(name.c_str());  // keeps the mutex alive

    // Locked once and never unlocked: the object's end gives it back.
    {
        NamedMutexLock once(name.c_str());
        once.Lock();
        EXPECT_EQ(TryInOtherProcess(name), 0);
    }
    EXPECT_EQ(TryInOtherProcess(name), 1);

    // Locked twice (once by TryLock): one hold stays with the thread.
    {
        NamedMutexLock twice(name.c_str());
        twice.Lock();
        EXPECT_EQ(twice.TryLock(), 1);
    }
    EXPECT_EQ(TryInOtherProcess(name), 0);
    keeper.UnLock();
    EXPECT_EQ(TryInOtherProcess(name), 1);

    // Destroyed on a thread that holds nothing: the holder keeps the mutex.
    keeper.Lock();
    std::thread([&] { NamedMutexLock elsewhere(name.c_str()); }).join();
    EXPECT_EQ(TryInOtherProcess(name), 0);

    // Another object of the name, on the holding thread, that never locked.
    { NamedMutexLock idle(name.c_str()); }
    EXPECT_EQ(TryInOtherProcess(name), 1);
}

// ---- the objects' layout ----

// What a caller compiled against the documented header reserves and reads: 16 bytes, the
// virtual table and the mutex handle. Guard bytes after the 16 stay untouched by construction,
// locking and unlocking.
TEST(Layout, ACallerBuiltAgainstTheDocumentedFieldsFindsThemInPlace) {
    const std::wstring name = UniqueName(L"layout");
    alignas(8) unsigned char storage[32];
    std::memset(storage, 0xA5, sizeof storage);
    auto* lock = new (storage) NamedMutexLock(name.c_str());
    HANDLE handle = nullptr;
    std::memcpy(&handle, storage + 8, sizeof handle);
    ASSERT_NE(handle, nullptr);
    // The handle at byte 8 is the object's mutex: a wait on it takes the lock.
    ASSERT_EQ(WaitForSingleObject(handle, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(TryInOtherProcess(name), 0);
    lock->UnLock();
    EXPECT_EQ(TryInOtherProcess(name), 1);
    lock->Lock();
    EXPECT_EQ(lock->TryLock(0), 1);
    lock->UnLock();
    lock->UnLock();
    for (std::size_t i = 16; i < sizeof storage; ++i) EXPECT_EQ(storage[i], 0xA5) << "byte " << i;
    lock->~NamedMutexLock();

    // The critical section and the scope guard: 48 and 16 bytes.
    alignas(8) unsigned char sectionStorage[64];
    std::memset(sectionStorage, 0xA5, sizeof sectionStorage);
    auto* section = new (sectionStorage) CommonLock();
    {
        alignas(8) unsigned char guardStorage[32];
        std::memset(guardStorage, 0xA5, sizeof guardStorage);
        auto* guard = new (guardStorage) AutoLock(section);
        BaseLock* held = nullptr;
        std::memcpy(&held, guardStorage + 8, sizeof held);
        EXPECT_EQ(held, section);
        auto* cs = reinterpret_cast<CRITICAL_SECTION*>(sectionStorage + 8);
        EXPECT_EQ(cs->OwningThread, reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(GetCurrentThreadId())));
        EXPECT_EQ(cs->RecursionCount, 1);
        guard->~AutoLock();
        for (std::size_t i = 16; i < sizeof guardStorage; ++i) EXPECT_EQ(guardStorage[i], 0xA5) << "byte " << i;
    }
    for (std::size_t i = 48; i < sizeof sectionStorage; ++i) EXPECT_EQ(sectionStorage[i], 0xA5) << "byte " << i;
    section->~CommonLock();
}

// The DACL the system keeps for the created mutex is the one of the descriptor text.
struct AceView {
    BYTE type;
    BYTE flags;
    ACCESS_MASK mask;
    PSID sid;
};

bool ReadAce(PACL acl, DWORD index, AceView& out) {
    void* raw = nullptr;
    if (!GetAce(acl, index, &raw)) return false;
    auto* header = static_cast<ACE_HEADER*>(raw);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_DENIED_ACE_TYPE) return false;
    auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(raw);  // same layout for the denied type
    GENERIC_MAPPING mutexMapping = {STANDARD_RIGHTS_READ | MUTANT_QUERY_STATE, STANDARD_RIGHTS_WRITE,
                                    STANDARD_RIGHTS_EXECUTE | SYNCHRONIZE, MUTEX_ALL_ACCESS};
    out.type = header->AceType;
    out.flags = header->AceFlags & static_cast<BYTE>(~INHERITED_ACE);
    out.mask = ace->Mask;
    MapGenericMask(&out.mask, &mutexMapping);  // the system may keep GA or what it stands for
    out.sid = &ace->SidStart;
    return true;
}

// CreateDACL still converts its descriptor text for callers that use it on their own objects.
TEST(NamedMutexSecurity, CreateDaclConvertsItsText) {
    EXPECT_FALSE(VxTolvar::CreateDACL(nullptr));
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, nullptr, FALSE};
    ASSERT_TRUE(VxTolvar::CreateDACL(&attributes));
    ASSERT_NE(attributes.lpSecurityDescriptor, nullptr);
    VxTolvar::win::UniqueLocal owner(attributes.lpSecurityDescriptor);
    wchar_t* text = nullptr;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(attributes.lpSecurityDescriptor, SDDL_REVISION_1,
                                                                     DACL_SECURITY_INFORMATION, &text, nullptr));
    VxTolvar::win::UniqueLocal textOwner(text);
    EXPECT_STREQ(text, kSddl);
}

std::vector<BYTE> WellKnownSid(WELL_KNOWN_SID_TYPE type) {
    std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    if (!CreateWellKnownSid(type, nullptr, sid.data(), &size)) sid.clear();
    return sid;
}

std::vector<BYTE> CurrentUserSid() {
    VxTolvar::win::UniqueHandle token;
    std::vector<BYTE> sid;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return sid;
    std::vector<BYTE> info(sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE);
    DWORD size = 0;
    if (!GetTokenInformation(token.get(), TokenUser, info.data(), static_cast<DWORD>(info.size()), &size)) return sid;
    PSID user = reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid;
    sid.assign(static_cast<BYTE*>(user), static_cast<BYTE*>(user) + GetLengthSid(user));
    return sid;
}

// What the system keeps for a lock's mutex: other authenticated users may only wait on it and
// release it (no DACL or owner rewrite, no handing it out with more rights); SYSTEM, the
// administrators and its creator have every right; guests and anonymous logons are refused.
TEST(NamedMutexSecurity, OtherUsersMayOnlyWaitAndRelease) {
    const std::wstring name = UniqueName(L"dacl");
    NamedMutexLock lock(name.c_str());
    VxTolvar::win::UniqueHandle opened(OpenMutexW(READ_CONTROL, FALSE, name.c_str()));
    ASSERT_TRUE(opened);
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR actual = nullptr;
    ASSERT_EQ(GetSecurityInfo(opened.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &actual),
              static_cast<DWORD>(ERROR_SUCCESS));
    VxTolvar::win::UniqueLocal actualOwner(actual);
    ASSERT_NE(dacl, nullptr);

    const std::vector<BYTE> users = WellKnownSid(WinAuthenticatedUserSid);
    const std::vector<BYTE> guests = WellKnownSid(WinBuiltinGuestsSid);
    const std::vector<BYTE> anonymous = WellKnownSid(WinAnonymousSid);
    const std::vector<BYTE> full[] = {WellKnownSid(WinLocalSystemSid), WellKnownSid(WinBuiltinAdministratorsSid),
                                      CurrentUserSid()};
    for (const auto& sid : full) ASSERT_FALSE(sid.empty());
    bool fullSeen[3] = {false, false, false};
    bool usersSeen = false, guestsDenied = false, anonymousDenied = false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        SCOPED_TRACE(i);
        AceView ace;
        ASSERT_TRUE(ReadAce(dacl, i, ace));
        if (ace.type == ACCESS_DENIED_ACE_TYPE) {
            if (EqualSid(ace.sid, PSID(guests.data())) && ace.mask == MUTEX_ALL_ACCESS) guestsDenied = true;
            if (EqualSid(ace.sid, PSID(anonymous.data())) && ace.mask == MUTEX_ALL_ACCESS) anonymousDenied = true;
            continue;
        }
        bool isFull = false;
        for (int k = 0; k < 3; ++k) {
            if (EqualSid(ace.sid, PSID(full[k].data()))) {
                EXPECT_EQ(ace.mask, static_cast<ACCESS_MASK>(MUTEX_ALL_ACCESS));
                fullSeen[k] = isFull = true;
            }
        }
        if (isFull) continue;
        // Anyone else: nothing beyond waiting and releasing.
        EXPECT_EQ(ace.mask & ~static_cast<ACCESS_MASK>(SYNCHRONIZE | MUTEX_MODIFY_STATE), 0u) << std::hex << ace.mask;
        if (EqualSid(ace.sid, PSID(users.data()))) {
            usersSeen = true;
            EXPECT_EQ(ace.mask, static_cast<ACCESS_MASK>(SYNCHRONIZE | MUTEX_MODIFY_STATE));
        }
    }
    EXPECT_TRUE(fullSeen[0] && fullSeen[1] && fullSeen[2]) << "SYSTEM, administrators, creator";
    EXPECT_TRUE(usersSeen);
    EXPECT_TRUE(guestsDenied && anonymousDenied);
}

// A lock another user created (owned by someone else, granting us only what using it needs)
// opens and excludes: the lock asks for no more than that. It cannot be rewritten from here.
TEST(NamedMutexSecurity, LockCreatedByAnotherUserStillExcludes) {
    const std::wstring name = UniqueName(L"peer");
    PSECURITY_DESCRIPTOR raw = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:SYD:(A;;0x100001;;;AU)(A;;GA;;;SY)",
                                                                     SDDL_REVISION_1, &raw, nullptr));
    VxTolvar::win::UniqueLocal descriptor(raw);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, raw, FALSE};
    VxTolvar::win::UniqueHandle peer(CreateMutexW(&attributes, FALSE, name.c_str()));
    ASSERT_TRUE(peer) << GetLastError();
    VxTolvar::win::UniqueHandle rewrite(OpenMutexW(WRITE_DAC | WRITE_OWNER, FALSE, name.c_str()));
    ASSERT_FALSE(rewrite) << "the system let a non-owner without the right rewrite the mutex";

    tolvar_test::LogCapture log;
    NamedMutexLock lock(name.c_str());
    EXPECT_FALSE(log.Contains(LOG_LEVEL_ERROR, kInitFailed));
    ASSERT_EQ(lock.TryLock(), 1);
    EXPECT_EQ(TryInOtherProcess(name), 0);
    lock.UnLock();
    EXPECT_EQ(TryInOtherProcess(name), 1);
}

// A name taken first by a mutex whose DACL refuses us: the failure is logged at level 4 and
// no TryLock, in this process or another, claims a lock that nobody holds.
TEST(NamedMutexSecurity, NameTakenWithADenyingDaclIsNoLock) {
    const std::wstring name = UniqueName(L"denied");
    PSECURITY_DESCRIPTOR raw = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:SYD:(D;;GA;;;WD)", SDDL_REVISION_1, &raw,
                                                                     nullptr));
    VxTolvar::win::UniqueLocal descriptor(raw);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, raw, FALSE};
    VxTolvar::win::UniqueHandle squatter(CreateMutexW(&attributes, FALSE, name.c_str()));
    ASSERT_TRUE(squatter) << GetLastError();

    tolvar_test::LogCapture log;
    NamedMutexLock lock(name.c_str());
    EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, kInitFailed));
    EXPECT_EQ(lock.TryLock(), 0);
    EXPECT_EQ(lock.TryLock(0), 0);
    EXPECT_EQ(TryInOtherProcess(name), 0);
    lock.UnLock();
}

// Names the system refuses for every caller: the failure is logged and the object stays usable.
TEST(NamedMutexSecurity, NamesTheSystemRefuses) {
    const std::wstring eventName = UniqueName(L"event");
    VxTolvar::win::UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, eventName.c_str()));  // taken by an event
    ASSERT_TRUE(event);
    const std::wstring names[] = {
        L"Global\\a\\b",         // a path below the global namespace that does not exist
        L"NoSuchNamespace\\x",   // a namespace that does not exist
        L"Global\\",             // an empty name in the global namespace
        eventName,               // another kind of object
    };
    for (const std::wstring& name : names) {
        SCOPED_TRACE(tolvar_test::Narrow(name));
        tolvar_test::LogCapture log;
        NamedMutexLock lock(name.c_str());
        EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, kInitFailed));
        EXPECT_EQ(lock.TryLock(), 0);
        EXPECT_EQ(lock.TryLock(0), 0);
        lock.UnLock();
        log.Clear();
        lock.Lock();
        EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, kLockFailed));
    }
}

}  // namespace
