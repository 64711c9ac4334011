// Synchronisation for the queue tests: events the tests control, a record of what ran, tokens
// that tell when an operation was destroyed, and handles to the thread an operation ran on.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <vector>

#include "core/win_handles.h"

namespace queue_test {

constexpr DWORD kDeadlineMs = 60000;  // for slow two-core machines; never a hoped-for delay

class Event {
public:
    Event() : handle_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    void Set() const { SetEvent(handle_.get()); }
    // True when set within the deadline.
    bool Wait(DWORD ms = kDeadlineMs) const { return WaitForSingleObject(handle_.get(), ms) == WAIT_OBJECT_0; }
    bool IsSet() const { return Wait(0); }

private:
    VxTolvar::win::UniqueHandle handle_;
};

// Sets its event when destroyed: captured (through a shared_ptr) by an operation, it tells
// when the queue has let go of the operation, run or not.
class Token {
public:
    explicit Token(const Event& gone) : gone_(gone) {}
    ~Token() { gone_.Set(); }

private:
    const Event& gone_;
};

// The ids of the operations in the order they ran.
class Record {
public:
    void Ran(int id) {
        std::lock_guard<std::mutex> lock(mutex_);
        ids_.push_back(id);
    }
    std::vector<int> Ids() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return ids_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<int> ids_;
};

// A handle to the calling thread that stays valid after the thread ends, so a test can wait
// for that end.
inline VxTolvar::win::UniqueHandle CurrentThreadHandle() {
    HANDLE copy = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &copy,
                    SYNCHRONIZE | THREAD_QUERY_LIMITED_INFORMATION, FALSE, 0);
    return VxTolvar::win::UniqueHandle(copy);
}

inline bool ThreadEnded(HANDLE thread, DWORD ms = kDeadlineMs) {
    return WaitForSingleObject(thread, ms) == WAIT_OBJECT_0;
}

}  // namespace queue_test
