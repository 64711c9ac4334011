// The base queue (one worker from Start to Stop), reached inside the library's objects: the
// factory only hands out the low-power one.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "queue/operation_queue_internal.h"
#include "queue_test_support.h"
#include "support/log_capture.h"

using VxTolvar::OperationQueueBase;
using namespace queue_test;

namespace {

TEST(OperationQueueBaseTest, OneWorkerFromStartToStop) {
    std::vector<VxTolvar::win::UniqueHandle> threads;
    std::vector<DWORD> ids;
    Event first, second, third;
    auto note = [&](const Event& done) {
        return [&] {
            threads.push_back(CurrentThreadHandle());
            ids.push_back(GetCurrentThreadId());
            done.Set();
        };
    };
    {
        OperationQueueBase queue;
        queue.AddOperation(note(first));  // not running yet: dropped
        queue.Start();
        queue.Start();  // already running: no second worker
        queue.AddOperation(note(first));
        ASSERT_TRUE(first.Wait());
        ASSERT_EQ(threads.size(), 1u);
        EXPECT_FALSE(ThreadEnded(threads[0].get(), 0));  // the worker waits for more
        queue.AddOperation(note(second));
        ASSERT_TRUE(second.Wait());
        ASSERT_EQ(ids.size(), 2u);
        EXPECT_EQ(ids[1], ids[0]);  // the same worker
        queue.Stop();
        EXPECT_TRUE(ThreadEnded(threads[0].get(), 0));  // joined by Stop
        queue.Start();
        queue.AddOperation(note(third));
        ASSERT_TRUE(third.Wait());
        ASSERT_EQ(threads.size(), 3u);
        EXPECT_FALSE(ThreadEnded(threads[2].get(), 0));
    }
    EXPECT_TRUE(ThreadEnded(threads[2].get(), 0));  // joined by the destructor
}

// A queue whose wake-up event is gone: every wait fails at once.
class BrokenEventQueue : public OperationQueueBase {
public:
    BrokenEventQueue() { m_wakeEvent.reset(); }
};

TEST(OperationQueueBaseTest, FailedWaitIsLoggedAndTheWorkerGoesOn) {
    tolvar_test::LogCapture log;
    Event done;
    BrokenEventQueue queue;
    queue.Start();
    const std::wstring line = L"wait object failed(OperationQueueBase::DealQueue)";
    const ULONGLONG deadline = GetTickCount64() + kDeadlineMs;
    while (!log.Contains(LOG_LEVEL_INFO, line) && GetTickCount64() < deadline) Sleep(1);
    EXPECT_TRUE(log.Contains(LOG_LEVEL_INFO, line));
    queue.AddOperation([&] { done.Set(); });
    EXPECT_TRUE(done.Wait());
    queue.Stop();
}

}  // namespace
