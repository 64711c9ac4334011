// Bounded stress of the factory's queue: threads adding operations while another starts and
// stops the queue in a loop, and changes its maximum. The outcome is deterministic: every
// operation that ran, ran once; none ran beside another; none ran after the Stop of the run
// it was accepted in had returned; the test ends by itself and the process survives.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "core/win_handles.h"
#include "tolvar/queue/operation_queue.h"

using VxTolvar::IOperationQueue;
using VxTolvar::OperationQueueFactory;

namespace {

constexpr int kAdders = 3;
constexpr int kPerAdder = 3000;
constexpr int kRounds = 150;
constexpr int kBatch = kPerAdder / kRounds;

struct Slot {
    std::atomic<int> runs{0};
    std::atomic<long> stopsAtRun{-1};   // Stop calls returned when it began
    std::atomic<long> startsAfterAdd{-1};  // Start calls begun when AddOperation returned
};

// Ends the process with a message when the test has not finished in time: a deadlock shows as
// a failure of its own rather than as the runner's time-out.
class Watchdog {
public:
    explicit Watchdog(DWORD ms) : done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        thread_ = std::thread([this, ms] {
            if (WaitForSingleObject(done_.get(), ms) != WAIT_OBJECT_0) {
                std::fprintf(stderr, "deadlock: the stress test did not end within %lu ms\n", ms);
                std::fflush(stderr);
                TerminateProcess(GetCurrentProcess(), 3);
            }
        });
    }
    ~Watchdog() {
        SetEvent(done_.get());
        thread_.join();
    }

private:
    VxTolvar::win::UniqueHandle done_;
    std::thread thread_;
};

TEST(OperationQueueStress, AddersAgainstStartAndStop) {
    Watchdog watchdog(120000);
    std::unique_ptr<IOperationQueue> queue(OperationQueueFactory::Create());
    ASSERT_NE(queue, nullptr);
    std::vector<Slot> slots(kAdders * kPerAdder);
    std::atomic<int> inFlight{0};
    std::atomic<int> overlaps{0};
    std::atomic<long> starts{0};
    std::atomic<long> stops{0};
    std::atomic<int> addersDone{0};
    std::atomic<bool> go{false};
    std::atomic<int> totalRuns{0};
    std::atomic<bool> controllerDone{false};

    std::thread controller([&] {
        while (!go) SwitchToThread();
        // At least kRounds rounds, and on until every adder is through.
        for (int round = 0; round < kRounds || addersDone.load() < kAdders; ++round) {
            queue->SetMaxQueueSize(1 + round % 4);
            ++starts;
            const int before = totalRuns.load();
            queue->Start();
            // Let the run get some work done (an operation, or 20 ms), then stop it, whatever
            // is running or pending at that moment.
            const ULONGLONG until = GetTickCount64() + 20;
            while (totalRuns.load() < before + 1 + round % 3 && GetTickCount64() < until) SwitchToThread();
            queue->Stop();
            ++stops;
        }
        controllerDone = true;
    });
    std::vector<std::thread> adders;
    for (int a = 0; a < kAdders; ++a) {
        adders.emplace_back([&, a] {
            while (!go) SwitchToThread();
            for (int i = 0; i < kPerAdder; ++i) {
                // Spread the adding over the queue's runs: a batch per Start.
                while (starts.load() < i / kBatch && !controllerDone) SwitchToThread();
                Slot& slot = slots[static_cast<size_t>(a * kPerAdder + i)];
                queue->AddOperation([&] {
                    if (inFlight.fetch_add(1) != 0) ++overlaps;
                    slot.stopsAtRun = stops.load();
                    ++slot.runs;
                    ++totalRuns;
                    inFlight.fetch_sub(1);
                });
                slot.startsAfterAdd = starts.load();
            }
            ++addersDone;
        });
    }
    go = true;
    for (std::thread& t : adders) t.join();
    controller.join();
    queue.reset();

    int ran = 0;
    int twice = 0;
    int late = 0;
    for (const Slot& slot : slots) {
        if (slot.runs > 1) ++twice;
        if (slot.runs == 0) continue;
        ++ran;
        // Accepted in run j (j <= the Start count read after AddOperation returned), it must
        // have begun before Stop j returned (fewer than j Stop calls had returned).
        if (slot.stopsAtRun >= slot.startsAfterAdd) ++late;
    }
    EXPECT_EQ(twice, 0);
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(late, 0);
    EXPECT_GT(ran, 0);
    std::printf("%d of %d operations ran, over %ld runs of the queue\n", ran, kAdders * kPerAdder, stops.load());
}

}  // namespace
