// The factory's queue through its exported interface. Every ordering is made exact with events
// the test controls: a blocking first operation holds the worker while others are added.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "queue_test_support.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "tolvar/queue/operation_queue.h"

using VxTolvar::IOperationQueue;
using VxTolvar::Operation;
using VxTolvar::OperationQueueFactory;
using namespace queue_test;

namespace {

std::unique_ptr<IOperationQueue> NewQueue() { return std::unique_ptr<IOperationQueue>(OperationQueueFactory::Create()); }

// An operation that records its id and then sets `done`.
Operation Recording(Record& record, int id, const Event* done = nullptr) {
    return [&record, id, done] {
        record.Ran(id);
        if (done) done->Set();
    };
}

// Runs first and holds the worker until `release` is set.
Operation Blocking(Record& record, const Event& started, const Event& release) {
    return [&] {
        record.Ran(0);
        started.Set();
        release.Wait();
    };
}

TEST(OperationQueue, FactoryQueueRunsNothingBeforeStart) {
    Record record;
    Event gone, done;
    auto queue = NewQueue();
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->GetMaxQueueSize(), 2);
    auto token = std::make_shared<Token>(gone);
    queue->AddOperation([&record, token] { record.Ran(1); });
    token.reset();
    EXPECT_TRUE(gone.IsSet());  // dropped at once, not kept for later
    queue->Start();
    queue->AddOperation(Recording(record, 2, &done));
    ASSERT_TRUE(done.Wait());
    queue.reset();
    EXPECT_EQ(record.Ids(), std::vector<int>{2});
}

// Three added while the first runs: the oldest of them is dropped as the third arrives, and
// the two newest run after the first, in order.
TEST(OperationQueue, KeepsTheNewestPendingOperationsInOrder) {
    Record record;
    Event started, release, dropped, done;
    auto queue = NewQueue();
    queue->Start();
    queue->AddOperation(Blocking(record, started, release));
    ASSERT_TRUE(started.Wait());
    auto token = std::make_shared<Token>(dropped);
    queue->AddOperation([&record, token] { record.Ran(1); });
    token.reset();
    queue->AddOperation(Recording(record, 2));
    EXPECT_FALSE(dropped.IsSet());
    queue->AddOperation(Recording(record, 3, &done));
    EXPECT_TRUE(dropped.IsSet());  // dropped inside that AddOperation, without running
    release.Set();
    ASSERT_TRUE(done.Wait());
    queue.reset();
    EXPECT_EQ(record.Ids(), (std::vector<int>{0, 2, 3}));
}

// All three added before the worker takes any (from an operation, which holds the worker):
// only the last two run.
TEST(OperationQueue, ThreeAddedBeforeTheWorkerTakesAnyLeaveTheLastTwo) {
    Record record;
    Event done;
    auto queue = NewQueue();
    queue->Start();
    IOperationQueue* q = queue.get();
    queue->AddOperation([&, q] {
        q->AddOperation(Recording(record, 1));
        q->AddOperation(Recording(record, 2));
        q->AddOperation(Recording(record, 3, &done));
    });
    ASSERT_TRUE(done.Wait());
    queue.reset();
    EXPECT_EQ(record.Ids(), (std::vector<int>{2, 3}));
}

TEST(OperationQueue, MaximumDecidesHowManyPendingOperationsStay) {
    struct Case {
        int set;
        int reads;
        std::vector<int> runs;  // of the five added while the first runs
    };
    const Case cases[] = {
        {1, 1, {5}}, {2, 2, {4, 5}}, {3, 3, {3, 4, 5}}, {10, 10, {1, 2, 3, 4, 5}},
        {0, 1, {5}}, {-7, 1, {5}},  // below 1 behaves as 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        Record record;
        Event started, release, done;
        auto queue = NewQueue();
        queue->SetMaxQueueSize(c.set);
        EXPECT_EQ(queue->GetMaxQueueSize(), c.reads);
        queue->Start();
        queue->AddOperation(Blocking(record, started, release));
        ASSERT_TRUE(started.Wait());
        for (int id = 1; id <= 4; ++id) queue->AddOperation(Recording(record, id));
        queue->AddOperation(Recording(record, 5, &done));
        release.Set();
        ASSERT_TRUE(done.Wait());
        queue.reset();
        std::vector<int> expected = {0};
        expected.insert(expected.end(), c.runs.begin(), c.runs.end());
        EXPECT_EQ(record.Ids(), expected);
    }
}

// The low-power worker exists only while there is work: once the queue is empty its thread
// ends, and the next operation gets a new one.
TEST(OperationQueue, WorkerThreadEndsWhenIdleAndANewOneStartsForNewWork) {
    std::mutex mutex;
    std::vector<VxTolvar::win::UniqueHandle> threads;
    std::vector<DWORD> ids;
    Event first, second;
    auto queue = NewQueue();
    queue->Start();
    auto noteThread = [&](const Event& done) {
        return [&] {
            {
                std::lock_guard<std::mutex> lock(mutex);
                threads.push_back(CurrentThreadHandle());
                ids.push_back(GetCurrentThreadId());
            }
            done.Set();
        };
    };
    queue->AddOperation(noteThread(first));
    ASSERT_TRUE(first.Wait());
    ASSERT_EQ(threads.size(), 1u);
    ASSERT_TRUE(threads[0]);
    EXPECT_NE(ids[0], GetCurrentThreadId());
    EXPECT_TRUE(ThreadEnded(threads[0].get()));  // no worker remains
    VxTolvar::win::UniqueHandle byId(OpenThread(SYNCHRONIZE, FALSE, ids[0]));
    EXPECT_TRUE(!byId || ThreadEnded(byId.get(), 0));

    queue->AddOperation(noteThread(second));
    ASSERT_TRUE(second.Wait());
    ASSERT_EQ(threads.size(), 2u);
    EXPECT_TRUE(ThreadEnded(threads[1].get()));
    queue.reset();
}

// Stop with two pending operations: both are dropped without running, and Stop returns only
// after the running operation has ended.
TEST(OperationQueue, StopDropsPendingWorkAndWaitsForTheRunningOperation) {
    Record record;
    Event started, release, droppedA, droppedB, stopReturned;
    auto queue = NewQueue();
    queue->Start();
    queue->AddOperation(Blocking(record, started, release));
    ASSERT_TRUE(started.Wait());
    {
        auto a = std::make_shared<Token>(droppedA);
        auto b = std::make_shared<Token>(droppedB);
        queue->AddOperation([&record, a] { record.Ran(1); });
        queue->AddOperation([&record, b] { record.Ran(2); });
    }
    std::thread stopper([&] {
        queue->Stop();
        stopReturned.Set();
    });
    const bool bothDropped = droppedA.Wait() && droppedB.Wait();
    const bool returnedEarly = stopReturned.IsSet();  // the first operation is still held
    release.Set();
    stopper.join();
    EXPECT_TRUE(bothDropped);
    EXPECT_FALSE(returnedEarly);
    EXPECT_TRUE(stopReturned.IsSet());
    EXPECT_EQ(record.Ids(), std::vector<int>{0});

    // Stopped: dropped again; a second Stop does nothing; Start runs the queue again.
    queue->AddOperation(Recording(record, 3));
    queue->Stop();
    Event done;
    queue->Start();
    queue->AddOperation(Recording(record, 4, &done));
    ASSERT_TRUE(done.Wait());
    queue.reset();
    EXPECT_EQ(record.Ids(), (std::vector<int>{0, 4}));
}

TEST(OperationQueue, StopOnAQueueNeverStartedDoesNothing) {
    auto queue = NewQueue();
    queue->Stop();
    queue->Stop();
    Record record;
    Event done;
    queue->Start();
    queue->AddOperation(Recording(record, 1, &done));
    ASSERT_TRUE(done.Wait());
    queue.reset();
    EXPECT_EQ(record.Ids(), std::vector<int>{1});
}

// Deleting a queue whose operation is running, with another pending: the pending one is
// dropped and the destructor waits for the running one; no thread is left behind.
TEST(OperationQueue, DestructionWaitsForTheRunningOperation) {
    Record record;
    Event started, release, dropped, deleted;
    VxTolvar::win::UniqueHandle worker;
    IOperationQueue* queue = OperationQueueFactory::Create();
    queue->Start();
    queue->AddOperation([&] {
        worker = CurrentThreadHandle();
        record.Ran(0);
        started.Set();
        release.Wait();
    });
    ASSERT_TRUE(started.Wait());
    {
        auto token = std::make_shared<Token>(dropped);
        queue->AddOperation([&record, token] { record.Ran(1); });
    }
    std::thread deleter([&] {
        delete queue;
        deleted.Set();
    });
    const bool wasDropped = dropped.Wait();
    const bool deletedEarly = deleted.IsSet();
    release.Set();
    deleter.join();
    EXPECT_TRUE(wasDropped);
    EXPECT_FALSE(deletedEarly);
    EXPECT_TRUE(ThreadEnded(worker.get(), 0));  // joined before the destructor returned
    EXPECT_EQ(record.Ids(), std::vector<int>{0});
}

// An operation that throws ends neither the worker nor the process: one level-4 line, and the
// next operation runs.
TEST(OperationQueue, ThrowingOperationIsLoggedAndTheWorkerGoesOn) {
    struct Case {
        Operation thrower;
        std::wstring line;
    };
    const Case cases[] = {
        {[] { throw std::runtime_error("disk on fire"); },
         L"operation failed: disk on fire(LowPowerOperationQueue::DealQueue)"},
        {[] { throw 42; }, L"operation failed: unknown exception(LowPowerOperationQueue::DealQueue)"},
        {[] { Operation empty; empty(); },  // std::bad_function_call
         L"operation failed: bad_function_call(LowPowerOperationQueue::DealQueue)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tolvar_test::Narrow(c.line));
        tolvar_test::LogCapture log;
        Record record;
        Event started, release, done;
        auto queue = NewQueue();
        queue->Start();
        queue->AddOperation(Blocking(record, started, release));
        ASSERT_TRUE(started.Wait());
        queue->AddOperation(c.thrower);
        queue->AddOperation(Recording(record, 2, &done));
        release.Set();
        ASSERT_TRUE(done.Wait());
        queue.reset();
        EXPECT_EQ(record.Ids(), (std::vector<int>{0, 2}));
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].level, LOG_LEVEL_ERROR);
        EXPECT_EQ(log.Entries()[0].line, c.line);
    }
}

// An empty operation is dropped when added: it neither runs nor pushes out a pending one.
TEST(OperationQueue, EmptyOperationIsSkipped) {
    Record record;
    Event started, release, done;
    auto queue = NewQueue();
    queue->Start();
    queue->AddOperation(Blocking(record, started, release));
    ASSERT_TRUE(started.Wait());
    queue->AddOperation(Recording(record, 1));
    queue->AddOperation(Operation());
    queue->AddOperation(nullptr);
    queue->AddOperation(Recording(record, 2, &done));
    release.Set();
    ASSERT_TRUE(done.Wait());
    queue.reset();
    EXPECT_EQ(record.Ids(), (std::vector<int>{0, 1, 2}));
}

// Stop from one of the queue's own operations would wait for itself: refused with a log line,
// and the queue goes on.
TEST(OperationQueue, StopFromItsOwnOperationIsRefused) {
    tolvar_test::LogCapture log;
    Record record;
    Event done;
    auto queue = NewQueue();
    queue->Start();
    IOperationQueue* q = queue.get();
    queue->AddOperation([&, q] {
        q->Stop();
        record.Ran(1);
        q->AddOperation(Recording(record, 2, &done));  // still running: accepted
    });
    ASSERT_TRUE(done.Wait());
    queue.reset();
    EXPECT_EQ(record.Ids(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR,
                             L"Stop called from an operation on the queue's own worker, refused(OperationQueueBase::Stop)"));
}

// Deleting the queue from its own operation: logged; the pending operations are dropped, the
// worker ends when that operation returns, and the process goes on.
TEST(OperationQueue, DestructionFromItsOwnOperation) {
    tolvar_test::LogCapture log;
    Record record;
    Event deleted, dropped;
    VxTolvar::win::UniqueHandle worker;
    IOperationQueue* queue = OperationQueueFactory::Create();
    queue->Start();
    Event started, release;
    queue->AddOperation([&] {
        worker = CurrentThreadHandle();
        started.Set();
        release.Wait();
        delete queue;
        record.Ran(1);
        deleted.Set();
    });
    ASSERT_TRUE(started.Wait());
    {
        auto token = std::make_shared<Token>(dropped);
        queue->AddOperation([&record, token] { record.Ran(2); });
    }
    release.Set();
    ASSERT_TRUE(deleted.Wait());
    EXPECT_TRUE(dropped.Wait());
    ASSERT_TRUE(worker);
    EXPECT_TRUE(ThreadEnded(worker.get()));
    EXPECT_EQ(record.Ids(), std::vector<int>{1});
    EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, L"queue destroyed by an operation on its own worker; the worker ends "
                                              L"after it(OperationQueueBase::~OperationQueueBase)"));
}

// Stop racing with threads that keep adding: nothing runs once Stop has returned, and the
// queue's end never meets a worker left running.
TEST(OperationQueue, NothingRunsAfterStopReturns) {
    for (int round = 0; round < 40; ++round) {
        std::atomic<bool> stopped{false};
        std::atomic<int> ranAfterStop{0};
        std::atomic<int> ran{0};
        Event go;
        IOperationQueue* queue = OperationQueueFactory::Create();
        queue->SetMaxQueueSize(4);
        queue->Start();
        std::vector<std::thread> adders;
        for (int t = 0; t < 3; ++t) {
            adders.emplace_back([&] {
                go.Wait();
                for (int i = 0; i < 200; ++i) {
                    queue->AddOperation([&] {
                        if (stopped) ++ranAfterStop;
                        ++ran;
                    });
                }
            });
        }
        go.Set();
        // The queue is busy before it is stopped.
        const ULONGLONG deadline = GetTickCount64() + kDeadlineMs;
        while (ran.load() == 0 && GetTickCount64() < deadline) SwitchToThread();
        ASSERT_GT(ran.load(), 0);
        queue->Stop();
        stopped = true;
        for (std::thread& t : adders) t.join();  // they went on adding after the Stop
        delete queue;
        ASSERT_EQ(ranAfterStop.load(), 0) << "round " << round;
    }
}

}  // namespace
