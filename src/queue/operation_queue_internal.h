// The two queue classes behind IOperationQueue. OperationQueueBase keeps one worker thread
// from Start to Stop; LowPowerOperationQueue (the factory's) starts a worker when an operation
// arrives and none is active, and the worker ends when the queue is empty.
//
// The pending list, the thread object and the running flag change together under the queue
// mutex: AddOperation tests the flag under it, and Stop clears the flag, drops the pending
// operations and takes the thread object in one hold of it before joining outside it. So no
// worker can start, and no operation can be queued, after Stop has returned, and the thread
// object is never replaced while it is being joined.
#pragma once

#include <windows.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "core/win_handles.h"
#include "tolvar/queue/operation_queue.h"

namespace VxTolvar {

class UnCopyable {
protected:
    UnCopyable() = default;
    ~UnCopyable() = default;

public:
    UnCopyable(const UnCopyable&) = delete;
    UnCopyable& operator=(const UnCopyable&) = delete;
};

class OperationQueueBase : public IOperationQueue, private UnCopyable {
public:
    OperationQueueBase();
    ~OperationQueueBase() override;

    void Start() override;
    void Stop() override;
    void AddOperation(Operation op) override;
    int GetMaxQueueSize() override;
    void SetMaxQueueSize(int size) override;
    bool PopOperation(Operation& op) override;
    void DealQueue() override;

protected:
    static constexpr int kDefaultMaxSize = 2;
    static constexpr DWORD kDefaultIdleWaitMs = 60000;

    // Called under the mutex after an operation was queued (the low-power class starts its
    // worker here).
    virtual void OnQueuedLocked();
    // Starts a worker thread running DealQueue into m_thread (under the mutex).
    void StartWorkerLocked();
    // Runs one operation on the worker: an exception it throws is logged (level 4, under
    // `where`) and the worker goes on. False when the operation destroyed this queue: the
    // worker must then return at once without touching it.
    static bool RunOperation(Operation op, const char* where);
    // What both destructors do first (once): stop and join, or, on the queue's own worker,
    // let go of the thread without joining it.
    void Shutdown();
    // True on this queue's worker thread (inside DealQueue).
    bool OnWorkerThread() const;

    // Pending operations, oldest first. A deque, not a list: it allocates a block per few
    // dozen operations instead of a node per operation, and a heap call costs more than the
    // rest of AddOperation and the worker's turn together under Wine.
    std::deque<Operation> m_operations;
    std::mutex m_mutex;
    win::UniqueHandle m_wakeEvent;  // auto-reset
    std::unique_ptr<std::thread> m_thread;
    std::atomic<bool> m_running;
    std::atomic<int> m_maxSize;
    DWORD m_idleWaitMs;
    // Set (under the mutex) while the base worker waits on the wake-up event, or is about to:
    // only then does AddOperation signal it, so an add costs no system call when nobody waits
    // (the low-power worker never does).
    bool m_workerWaiting = false;

private:
    static void WorkerMain(OperationQueueBase* queue);
    bool m_shutDown = false;
};

class LowPowerOperationQueue : public OperationQueueBase {
public:
    LowPowerOperationQueue();
    ~LowPowerOperationQueue() override;

    // Sets the running flag only: the worker starts with the first operation.
    void Start() override;
    void DealQueue() override;

protected:
    // Starts a worker when none is active (joining the previous one, which has finished).
    void OnQueuedLocked() override;

    std::atomic<bool> m_workerActive;
};

}  // namespace VxTolvar
