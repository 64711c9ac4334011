// Many threads at once through the logger, the singletons and the enumeration functions:
// no crash, no deadlock (the test ends by itself), and the log file holds every line whole.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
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
        go = true;
        for (std::thread& thread : threads) thread.join();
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
