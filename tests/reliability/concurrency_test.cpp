// Many threads at once through the logger, the singletons and the enumeration functions:
// no crash, no deadlock (the test ends by itself), and the log file holds every line whole.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "tolvar/tolvar.h"
#include "vxlogger/vxlogger.h"

namespace {

constexpr int kLoggingThreads = 4;
constexpr int kLinesPerThread = 1500;

class LogFileScope {
public:
    explicit LogFileScope(const std::wstring& path) {
        SetEnvironmentVariableW(L"VXLOGGER_FILE", path.c_str());
        VxLogger::GetInstance()->Reconfigure();
    }
    ~LogFileScope() {
        SetEnvironmentVariableW(L"VXLOGGER_FILE", L"-");
        VxLogger::GetInstance()->Reconfigure();
    }
};

void LogLine(int thread, int n) {
    std::wstringstream message;
    message << L"concurrency t" << thread << L" n" << n;
    VxLogger::GetInstance()->Log(LOG_LEVEL_INFO, message);
}

TEST(Concurrency, LoggerSingletonsAndEnumerationTogether) {
    tolvar_test::TempDir dir;
    const std::wstring logPath = dir.File(L"concurrency.log");
    std::vector<std::thread> threads;
    {
        LogFileScope scope(logPath);
        std::atomic<bool> go{false};
        for (int t = 0; t < kLoggingThreads; ++t) {
            threads.emplace_back([t, &go] {
                while (!go) std::this_thread::yield();
                for (int n = 0; n < kLinesPerThread; ++n) LogLine(t, n);
            });
        }
        threads.emplace_back([&go] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < 3; ++i) {
                std::map<unsigned long, VxTolvar::MonProcStruct> processes;
                VxTolvar::ProcessUtils::EnumAllProcess(processes);
                VxTolvar::ProcessUtils::IsProcessExists(L"no-such-program.exe");
            }
        });
        threads.emplace_back([&go] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < 200; ++i) {
                (void)VendorDllMgr::GetInstance();
                VxTolvar::OSVersion version;
                (void)version.Major();
                // A failing lookup writes its own line from this thread.
                VxTolvar::RegistryUtils registry;
                registry.OpenKeyReadOnly(L"Software\\TolvarTest\\no-such-key-for-concurrency");
            }
        });
        // The operation queue: two threads adding while a third starts and stops it; its
        // operations log too. None may run at the same time as another.
        std::unique_ptr<VxTolvar::IOperationQueue> queue(VxTolvar::OperationQueueFactory::Create());
        ASSERT_TRUE(queue);
        queue->SetMaxQueueSize(8);
        std::atomic<int> inFlight{0};
        std::atomic<int> overlaps{0};
        std::atomic<int> ran{0};
        std::atomic<bool> stopped{false};
        for (int t = 0; t < 2; ++t) {
            threads.emplace_back([&, t] {
                while (!go) std::this_thread::yield();
                // Until the start/stop thread is done (bounded by its 50 rounds).
                for (int n = 0; !stopped; ++n) {
                    std::this_thread::yield();
                    queue->AddOperation([&, t, n] {
                        if (inFlight.fetch_add(1) != 0) ++overlaps;
                        LogLine(100 + t, n);
                        ++ran;
                        inFlight.fetch_sub(1);
                    });
                }
            });
        }
        threads.emplace_back([&] {
            while (!go) std::this_thread::yield();
            for (int round = 0; round < 50; ++round) {
                queue->Start();
                // Let an operation or two in (bounded: a slow machine just runs fewer).
                const int before = ran.load();
                const ULONGLONG deadline = GetTickCount64() + 200;
                while (ran.load() == before && GetTickCount64() < deadline) std::this_thread::yield();
                queue->Stop();
            }
            stopped = true;
        });
        go = true;
        for (std::thread& thread : threads) thread.join();
        queue->Stop();
        EXPECT_EQ(overlaps.load(), 0);
        EXPECT_GT(ran.load(), 0);
        std::printf("queue: %d operations ran across 50 start/stop rounds, none at once\n", ran.load());
    }

    const std::string text = tolvar_test::ReadFileBytes(logPath);
    ASSERT_FALSE(text.empty());
    const std::regex whole(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} pid=\d+ tid=\d+ [A-Z]+ .*$)");
    const std::regex ours(R"(concurrency t(\d+) n(\d+)$)");
    std::vector<int> next(kLoggingThreads, 0);
    std::istringstream lines(text);
    std::string line;
    int broken = 0;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!std::regex_match(line, whole)) {
            if (++broken < 5) ADD_FAILURE() << "not a whole line: " << line;
            continue;
        }
        std::smatch m;
        if (std::regex_search(line, m, ours)) {
            int t = std::stoi(m[1]);
            if (t >= 100) continue;  // the queue's operations: whole lines are all that is asked
            int n = std::stoi(m[2]);
            ASSERT_LT(t, kLoggingThreads);
            EXPECT_EQ(n, next[t]) << "out of order or lost in thread " << t;
            next[t] = n + 1;
        }
    }
    EXPECT_EQ(broken, 0);
    for (int t = 0; t < kLoggingThreads; ++t) EXPECT_EQ(next[t], kLinesPerThread) << "thread " << t;
}

}  // namespace
