// A short, lossy queue of operations run one after another on a background thread, in the
// order they were added. Only the newest few pending operations are kept (2 unless changed),
// so a burst of requests collapses to the latest ones. The queue from the factory starts its
// worker thread only while there is work.
//
//   IOperationQueue* queue = VxTolvar::OperationQueueFactory::Create();
//   queue->Start();
//   queue->AddOperation([] { ... });
//   delete queue;  // stops it: pending operations are dropped, the running one is waited for
#pragma once

#include <functional>

#include "tolvar/export.h"

namespace VxTolvar {

// A unit of work: no arguments, no result. An empty one is dropped when added.
using Operation = std::function<void()>;

class TOLVAR_API IOperationQueue {
public:
    // Stops the queue (see Stop).
    virtual ~IOperationQueue();
    // Accepts operations from now on.
    virtual void Start() = 0;
    // Drops the pending operations, waits for the running one and ends the worker; no
    // operation runs after it returns (until the next Start). Nothing when not running.
    // Refused (logged) when called from an operation of this queue, which would wait for
    // itself.
    virtual void Stop() = 0;
    // Queues `op` while running (dropped otherwise), dropping the oldest pending operations
    // to stay within the maximum. Raises std::system_error when no worker thread can start.
    virtual void AddOperation(Operation op) = 0;
    // The maximum number of pending operations; below 1 counts as 1. A change applies from
    // the next AddOperation.
    virtual int GetMaxQueueSize() = 0;
    virtual void SetMaxQueueSize(int size) = 0;
    // Moves the oldest pending operation into `op`; false when none is pending.
    virtual bool PopOperation(Operation& op) = 0;
    // The worker's loop; runs on the worker thread.
    virtual void DealQueue() = 0;
};

class TOLVAR_API OperationQueueFactory {
public:
    // A new queue whose worker thread exists only while there is work: not running, maximum
    // 2. The caller owns it and deletes it through the interface. Null when out of memory.
    static IOperationQueue* Create();
};

}  // namespace VxTolvar
