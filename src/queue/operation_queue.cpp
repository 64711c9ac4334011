#include <exception>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "core/layout_check.h"
#include "core/log.h"
#include "queue/operation_queue_internal.h"

namespace VxTolvar {

namespace {

// The queue whose worker this thread is, and whether an operation on it destroyed that queue.
thread_local const OperationQueueBase* t_workerOf = nullptr;
thread_local bool t_queueGone = false;

const char kBaseWorker[] = "OperationQueueBase::DealQueue";
const char kLowPowerWorker[] = "LowPowerOperationQueue::DealQueue";

}  // namespace

IOperationQueue::~IOperationQueue() = default;

IOperationQueue* OperationQueueFactory::Create() { return new (std::nothrow) LowPowerOperationQueue(); }

// ---- OperationQueueBase -----------------------------------------------------------------------

OperationQueueBase::OperationQueueBase()
    : m_wakeEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_running(false),
      m_maxSize(kDefaultMaxSize),
      m_idleWaitMs(kDefaultIdleWaitMs) {}

OperationQueueBase::~OperationQueueBase() { Shutdown(); }

bool OperationQueueBase::OnWorkerThread() const { return t_workerOf == this; }

void OperationQueueBase::WorkerMain(OperationQueueBase* queue) {
    t_workerOf = queue;
    t_queueGone = false;
    queue->DealQueue();
    // `queue` may be gone by now (an operation deleted it): not touched again.
    t_workerOf = nullptr;
    t_queueGone = false;
}

void OperationQueueBase::StartWorkerLocked() { m_thread.reset(new std::thread(&OperationQueueBase::WorkerMain, this)); }

void OperationQueueBase::Start() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_running) return;
    m_running = true;
    if (m_thread) return;  // the worker of an earlier Start is still there
    try {
        StartWorkerLocked();
    } catch (...) {
        m_running = false;
        throw;
    }
}

void OperationQueueBase::Stop() {
    if (OnWorkerThread()) {
        LogError("OperationQueueBase::Stop", "Stop called from an operation on the queue's own worker, refused");
        return;
    }
    std::deque<Operation> dropped;
    std::unique_ptr<std::thread> worker;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running) return;
        m_running = false;
        dropped.swap(m_operations);
        worker = std::move(m_thread);
        SetEvent(m_wakeEvent.get());  // a waiting base worker sees the flag
    }
    // Destroyed outside the lock (an operation's captures may call back into the queue) and
    // before the wait, as the running operation may be waiting for them to go.
    dropped.clear();
    if (worker && worker->joinable()) worker->join();
}

void OperationQueueBase::Shutdown() {
    if (m_shutDown) return;
    m_shutDown = true;
    if (OnWorkerThread()) {
        // Deleted by one of its own operations: the worker cannot be joined from here. It is
        // let go and returns as soon as that operation does, without touching the queue.
        LogError("OperationQueueBase::~OperationQueueBase",
                 "queue destroyed by an operation on its own worker; the worker ends after it");
        std::deque<Operation> dropped;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_running = false;
            dropped.swap(m_operations);
            if (m_thread) {
                if (m_thread->joinable()) m_thread->detach();
                m_thread.reset();
            }
        }
        t_queueGone = true;
        t_workerOf = nullptr;
        return;
    }
    Stop();
    std::unique_ptr<std::thread> rest;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        rest = std::move(m_thread);
    }
    if (rest && rest->joinable()) rest->join();
}

void OperationQueueBase::OnQueuedLocked() {}

void OperationQueueBase::AddOperation(Operation op) {
    if (!op || !m_running) return;
    // Operations pushed out by this one, destroyed after the lock is released (their captures
    // may call back into the queue): the usual single one, and any more after the maximum was
    // lowered.
    Operation displaced;
    std::vector<Operation> moreDisplaced;  // (an empty std::deque would allocate)
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_running) return;  // stopped since the first look
    int max = m_maxSize.load();
    if (max < 1) max = 1;
    try {
        while (static_cast<int>(m_operations.size()) >= max) {
            if (displaced) {
                moreDisplaced.push_back(std::move(m_operations.front()));
            } else {
                displaced = std::move(m_operations.front());
            }
            m_operations.pop_front();
        }
        // On failure the deque is unchanged and `op` still holds the operation.
        m_operations.push_back(std::move(op));
    } catch (const std::bad_alloc&) {
        LogError("OperationQueueBase::AddOperation", "out of memory, operation dropped");
        return;
    }
    OnQueuedLocked();
    if (m_workerWaiting) {
        m_workerWaiting = false;  // one signal per wait is enough
        SetEvent(m_wakeEvent.get());
    }
}

int OperationQueueBase::GetMaxQueueSize() { return m_maxSize.load(); }

void OperationQueueBase::SetMaxQueueSize(int size) { m_maxSize.store(size < 1 ? 1 : size); }

bool OperationQueueBase::PopOperation(Operation& op) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_operations.empty()) return false;
    op = std::move(m_operations.front());
    m_operations.pop_front();
    return true;
}

bool OperationQueueBase::RunOperation(Operation op, const char* where) {
    if (op) {  // an empty one is skipped
        try {
            op();
        } catch (const std::exception& e) {
            LogError(where, "operation failed: ", e.what());
        } catch (...) {
            LogError(where, "operation failed: unknown exception");
        }
    }
    return !t_queueGone;
}

void OperationQueueBase::DealQueue() {
    while (m_running) {
        bool ranAny = false;
        Operation op;
        while (PopOperation(op)) {
            ranAny = true;
            if (!RunOperation(std::move(op), kBaseWorker)) return;
            op = nullptr;
        }
        if (ranAny || !m_running) continue;
        {
            // Nothing pending and the flag set in one hold of the lock: an operation added
            // after this sees the flag and signals, one added before is found here.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_operations.empty() || !m_running) continue;
            m_workerWaiting = true;
        }
        const DWORD waited = WaitForSingleObject(m_wakeEvent.get(), m_idleWaitMs);
        if (waited == WAIT_FAILED) LogInfo(kBaseWorker, "wait object failed");
        std::lock_guard<std::mutex> lock(m_mutex);
        m_workerWaiting = false;
    }
}

// ---- LowPowerOperationQueue -------------------------------------------------------------------

LowPowerOperationQueue::LowPowerOperationQueue() : m_workerActive(false) {}

// The worker runs this class's DealQueue, so it is stopped before this part of the object goes.
LowPowerOperationQueue::~LowPowerOperationQueue() { Shutdown(); }

void LowPowerOperationQueue::Start() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_running = true;
}

void LowPowerOperationQueue::OnQueuedLocked() {
    if (m_workerActive) return;
    m_workerActive = true;
    // The previous worker has cleared the flag and takes the lock no more: it only has to end.
    if (m_thread && m_thread->joinable()) m_thread->join();
    m_thread.reset();
    try {
        StartWorkerLocked();
    } catch (const std::bad_alloc&) {
        // The operation stays queued; the next AddOperation tries again.
        m_workerActive = false;
        LogError("LowPowerOperationQueue::AddOperation", "out of memory, no worker started");
    } catch (...) {
        m_workerActive = false;
        throw;
    }
}

void LowPowerOperationQueue::DealQueue() {
    for (;;) {
        Operation op;
        while (PopOperation(op)) {
            if (!RunOperation(std::move(op), kLowPowerWorker)) return;
            op = nullptr;
        }
        // Nothing pending and the flag cleared in one hold of the lock: an operation added
        // meanwhile is either seen here or finds the flag clear and starts a new worker.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_operations.empty()) {
            m_workerActive = false;
            return;
        }
    }
}

// ---- the binary layout callers were built against (x64) ----

// Callers hold the exported interface only (the factory makes the queue): its virtual table.
TOLVAR_SIZE(IOperationQueue, 8);

}  // namespace VxTolvar
