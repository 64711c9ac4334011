// The operation queue's latency from AddOperation to the operation starting, against what a
// caller would otherwise do, in the same run:
//   idle queue (the low-power worker is gone, so each operation starts a thread)
//     against a bare std::thread start;
//   busy queue (its worker is finishing the previous operation, which ends as the new one is
//     added) against a condition-variable handoff to a waiting thread.
// Throughput: 1M tiny operations added from one thread and run by the queue's worker (the
// maximum raised so that none is dropped), against the same operations through a std::deque
// and a condition-variable worker, the usual hand-written queue.
// Each iteration is one sample, timed with the performance counter from just before the call
// to the first instruction of the operation. Google Benchmark's own figure is the time per
// iteration (the whole cycle, thread end included); the medians and 99th percentiles of the
// samples are its counters, and their ratios are printed after the runs.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench.h"
#include "core/win_handles.h"
#include "tolvar/queue/operation_queue.h"

using VxTolvar::IOperationQueue;
using VxTolvar::OperationQueueFactory;

namespace {

constexpr int64_t kSamples = 2000;

const char kIdle[] = "queue idle: AddOperation to start";
const char kThread[] = "std::thread start";
const char kBusy[] = "queue busy: AddOperation to start";
const char kCondition[] = "condition-variable handoff";

int64_t Now() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

double Microseconds(int64_t ticks) {
    static const double perSecond = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    return static_cast<double>(ticks) * 1e6 / perSecond;
}

struct Summary {
    double median = 0;
    double p99 = 0;
};

// The samples of each benchmark's last run (Google Benchmark may call a function more than
// once while it settles the iteration count).
std::map<std::string, Summary>& Summaries() {
    static std::map<std::string, Summary> summaries;
    return summaries;
}

void Publish(benchmark::State& state, const char* name, std::vector<int64_t>& samples) {
    if (samples.empty()) return;
    std::sort(samples.begin(), samples.end());
    Summary s;
    s.median = Microseconds(samples[samples.size() / 2]);
    s.p99 = Microseconds(samples[std::min(samples.size() - 1, samples.size() * 99 / 100)]);
    Summaries()[name] = s;
    state.counters["median_us"] = s.median;
    state.counters["p99_us"] = s.p99;
}

// An auto-reset event: each Wait takes one Set.
class Event {
public:
    Event() : handle_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    void Set() { SetEvent(handle_.get()); }
    void Wait() { WaitForSingleObject(handle_.get(), INFINITE); }

private:
    VxTolvar::win::UniqueHandle handle_;
};

void QueueIdle(benchmark::State& state) {
    std::unique_ptr<IOperationQueue> queue(OperationQueueFactory::Create());
    queue->Start();
    std::vector<int64_t> samples;
    samples.reserve(static_cast<size_t>(state.max_iterations));
    Event started;
    int64_t begun = 0;
    VxTolvar::win::UniqueHandle worker;
    for (auto _ : state) {
        const int64_t t0 = Now();
        queue->AddOperation([&] {
            begun = Now();
            DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), worker.put(), SYNCHRONIZE,
                            FALSE, 0);
            started.Set();
        });
        started.Wait();
        samples.push_back(begun - t0);
        // The next sample starts from an idle queue again: its worker has ended.
        WaitForSingleObject(worker.get(), INFINITE);
    }
    Publish(state, kIdle, samples);
}

void ThreadStart(benchmark::State& state) {
    std::vector<int64_t> samples;
    samples.reserve(static_cast<size_t>(state.max_iterations));
    for (auto _ : state) {
        int64_t begun = 0;
        const int64_t t0 = Now();
        std::thread thread([&] { begun = Now(); });
        thread.join();
        samples.push_back(begun - t0);
    }
    Publish(state, kThread, samples);
}

// Each operation, once started, waits for the next one to be added and then ends, so every
// AddOperation meets a worker that is still running.
void QueueBusy(benchmark::State& state) {
    std::unique_ptr<IOperationQueue> queue(OperationQueueFactory::Create());
    queue->Start();
    std::vector<int64_t> samples;
    samples.reserve(static_cast<size_t>(state.max_iterations));
    Event started, added;
    int64_t begun = 0;
    auto operation = [&] {
        begun = Now();
        started.Set();
        added.Wait();
    };
    queue->AddOperation(operation);
    started.Wait();
    for (auto _ : state) {
        const int64_t t0 = Now();
        queue->AddOperation(operation);
        added.Set();  // the previous operation ends
        started.Wait();
        samples.push_back(begun - t0);
    }
    added.Set();
    queue.reset();
    Publish(state, kBusy, samples);
}

void ConditionHandoff(benchmark::State& state) {
    std::mutex mutex;
    std::condition_variable wake;
    bool ready = false;
    bool quit = false;
    Event started;
    int64_t begun = 0;
    std::thread consumer([&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return ready || quit; });
            if (quit) return;
            ready = false;
            begun = Now();
            started.Set();
        }
    });
    std::vector<int64_t> samples;
    samples.reserve(static_cast<size_t>(state.max_iterations));
    for (auto _ : state) {
        const int64_t t0 = Now();
        {
            std::lock_guard<std::mutex> lock(mutex);
            ready = true;
        }
        wake.notify_one();
        started.Wait();
        samples.push_back(begun - t0);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        quit = true;
    }
    wake.notify_one();
    consumer.join();
    Publish(state, kCondition, samples);
}

// ---- throughput ------------------------------------------------------------------------------
constexpr int kTinyOperations = 1000000;

// Adds kTinyOperations operations that count, then waits until the last one has run.
void QueueThroughput(benchmark::State& state) {
    for (auto _ : state) {
        std::unique_ptr<IOperationQueue> queue(OperationQueueFactory::Create());
        queue->SetMaxQueueSize(kTinyOperations + 1);
        queue->Start();
        std::atomic<int> ran{0};
        Event done;
        for (int i = 0; i < kTinyOperations; ++i) {
            queue->AddOperation([&ran, &done] {
                if (ran.fetch_add(1, std::memory_order_relaxed) + 1 == kTinyOperations) done.Set();
            });
        }
        done.Wait();
        queue->Stop();
        if (ran.load() != kTinyOperations) state.SkipWithError("operations lost");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTinyOperations);
}

// The same work through a std::deque guarded by a mutex and a worker woken by a condition
// variable (notified only while it waits).
void DequeThroughput(benchmark::State& state) {
    for (auto _ : state) {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> pending;
        bool waiting = false;
        bool quit = false;
        std::thread worker([&] {
            std::unique_lock<std::mutex> lock(mutex);
            for (;;) {
                while (!pending.empty()) {
                    std::function<void()> op = std::move(pending.front());
                    pending.pop_front();
                    lock.unlock();
                    op();
                    lock.lock();
                }
                if (quit) return;
                waiting = true;
                wake.wait(lock, [&] { return !pending.empty() || quit; });
                waiting = false;
            }
        });
        std::atomic<int> ran{0};
        for (int i = 0; i < kTinyOperations; ++i) {
            bool notify;
            {
                std::lock_guard<std::mutex> lock(mutex);
                pending.emplace_back([&ran] { ran.fetch_add(1, std::memory_order_relaxed); });
                notify = waiting;
            }
            if (notify) wake.notify_one();
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            quit = true;
        }
        wake.notify_one();
        worker.join();
        if (ran.load() != kTinyOperations) state.SkipWithError("operations lost");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTinyOperations);
}

void PrintLatencyRatios() {
    const std::map<std::string, Summary>& s = Summaries();
    auto line = [&](const char* name, const char* baseline) {
        auto a = s.find(name);
        auto b = s.find(baseline);
        if (a == s.end() || b == s.end() || b->second.median <= 0 || b->second.p99 <= 0) return;
        std::printf("  %-36s median %8.1f us  p99 %8.1f us\n", name, a->second.median, a->second.p99);
        std::printf("  %-36s median %8.1f us  p99 %8.1f us\n", baseline, b->second.median, b->second.p99);
        std::printf("  %-36s median %7.2fx     p99 %7.2fx\n", "  ratio", a->second.median / b->second.median,
                    a->second.p99 / b->second.p99);
    };
    if (s.empty()) return;
    std::printf("\nlatency AddOperation -> start (%lld samples each):\n", static_cast<long long>(kSamples));
    line(kIdle, kThread);
    line(kBusy, kCondition);
    std::fflush(stdout);
}

}  // namespace

void RegisterBenchmarks() {
    const auto samples = [](bench::Benchmark* b) { b->Iterations(kSamples)->Unit(benchmark::kMicrosecond); };
    bench::Compare(kIdle, QueueIdle, kThread, ThreadStart, samples);
    bench::Compare(kBusy, QueueBusy, kCondition, ConditionHandoff, samples);
    bench::Compare("queue throughput: 1M tiny operations", QueueThroughput, "std::deque+condition_variable: 1M",
                   DequeThroughput, [](bench::Benchmark* b) { b->Unit(benchmark::kMillisecond)->Iterations(1); });
    // Printed after the shared main's own ratio lines. The table is made first, so that it is
    // destroyed only after the handler has run.
    Summaries();
    std::atexit(PrintLatencyRatios);
}
