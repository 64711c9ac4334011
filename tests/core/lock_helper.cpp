// Test program: the second process of the named-mutex tests.
//   try NAME                      TryLock() once; exits with 10 + its result
//   hold NAME READY RELEASE       Lock(), signal the event READY, wait for RELEASE, UnLock()
//   abandon NAME                  Lock() and end the process without releasing it
//   count NAME FILE N             N times under the lock: read the number in FILE, write it + 1
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/win_handles.h"
#include "tolvar/core/locks.h"

namespace {

bool SignalEvent(const wchar_t* name) {
    VxTolvar::win::UniqueHandle event(OpenEventW(EVENT_MODIFY_STATE, FALSE, name));
    return event && SetEvent(event.get());
}

bool WaitEvent(const wchar_t* name) {
    VxTolvar::win::UniqueHandle event(OpenEventW(SYNCHRONIZE, FALSE, name));
    return event && WaitForSingleObject(event.get(), 60000) == WAIT_OBJECT_0;
}

// The counter file: a decimal number, 0 when missing or empty.
long ReadCount(const wchar_t* path) {
    FILE* file = _wfopen(path, L"rb");
    if (!file) return 0;
    long value = 0;
    if (std::fscanf(file, "%ld", &value) != 1) value = 0;
    std::fclose(file);
    return value;
}

bool WriteCount(const wchar_t* path, long value) {
    FILE* file = _wfopen(path, L"wb");
    if (!file) return false;
    std::fprintf(file, "%ld", value);
    return std::fclose(file) == 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    const std::wstring mode = argv[1];
    VxTolvar::NamedMutexLock lock(argv[2]);
    if (mode == L"try") {
        return 10 + lock.TryLock();
    }
    if (mode == L"hold" && argc >= 5) {
        lock.Lock();
        if (!SignalEvent(argv[3])) return 3;
        bool released = WaitEvent(argv[4]);
        lock.UnLock();
        return released ? 0 : 4;
    }
    if (mode == L"abandon") {
        lock.Lock();
        ExitProcess(0);  // no destructor, no release: the mutex is abandoned
    }
    if (mode == L"count" && argc >= 5) {
        const long rounds = std::wcstol(argv[4], nullptr, 10);
        for (long i = 0; i < rounds; ++i) {
            lock.Lock();
            bool ok = WriteCount(argv[3], ReadCount(argv[3]) + 1);
            lock.UnLock();
            if (!ok) return 5;
        }
        return 0;
    }
    return 2;
}
