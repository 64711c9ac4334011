#include "vxlogger/vxlogger.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

void Write(LOG_MESSAGE_LEVEL level, const std::wstring& text) {
    std::wstringstream stream;
    stream << text;
    VxLogger::GetInstance()->Log(level, stream);
}

// Points the logger at a file for one test, and back to no file afterwards.
class LogFile {
public:
    explicit LogFile(const std::wstring& path, const wchar_t* level = L"info") {
        SetEnvironmentVariableW(L"VXLOGGER_FILE", path.c_str());
        SetEnvironmentVariableW(L"VXLOGGER_LEVEL", level);
        VxLogger::GetInstance()->Reconfigure();
    }
    ~LogFile() {
        SetEnvironmentVariableW(L"VXLOGGER_FILE", L"-");
        SetEnvironmentVariableW(L"VXLOGGER_LEVEL", nullptr);
        VxLogger::GetInstance()->Reconfigure();
    }
};

TEST(VxLogger, SinkGetsTheExactTextAndLevel) {
    tolvar_test::LogCapture log;
    Write(LOG_LEVEL_ERROR, L"value size error(VxTolvar::RegistryUtils::WriteString)");
    Write(LOG_LEVEL_INFO, L"progress");
    auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].level, LOG_LEVEL_ERROR);
    EXPECT_EQ(entries[0].line, L"value size error(VxTolvar::RegistryUtils::WriteString)");
    EXPECT_EQ(entries[1].level, LOG_LEVEL_INFO);
}

TEST(VxLogger, NullSinkRemovesIt) {
    std::vector<std::wstring> seen;
    VxLogger::GetInstance()->SetSink(
        [](void* context, LOG_MESSAGE_LEVEL, const wchar_t* line) {
            static_cast<std::vector<std::wstring>*>(context)->push_back(line);
        },
        &seen);
    Write(LOG_LEVEL_INFO, L"one");
    VxLogger::GetInstance()->SetSink(nullptr, &seen);
    Write(LOG_LEVEL_INFO, L"two");
    EXPECT_EQ(seen, std::vector<std::wstring>{L"one"});
}

TEST(VxLogger, KeepsTheCallersLastError) {
    tolvar_test::TempDir dir;
    LogFile file(dir.File(L"keep.log"));
    SetLastError(ERROR_FILE_NOT_FOUND);
    Write(LOG_LEVEL_ERROR, L"anything");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(VxLogger, WritesUtf8LinesWithTimePidTidAndLevel) {
    tolvar_test::TempDir dir;
    const std::wstring path = dir.File(L"entries.log");
    {
        LogFile file(path, L"info");
        Write(LOG_LEVEL_VERBOSE, L"below the level");
        Write(LOG_LEVEL_ERROR, L"Gr\u00fc\u00dfe \u6771\u4eac(Op::Name)");
        Write(LOG_LEVEL_INFO, L"second");
    }
    std::string text = tolvar_test::ReadFileBytes(path);
    EXPECT_EQ(text.find("below the level"), std::string::npos);
    const std::string pid = " pid=" + std::to_string(GetCurrentProcessId()) + " tid=" + std::to_string(GetCurrentThreadId());
    size_t first = text.find(pid + " ERROR Gr\xc3\xbc\xc3\x9f" "e \xe6\x9d\xb1\xe4\xba\xac(Op::Name)\r\n");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(first, 23u) << "a 23-character time stamp starts the line: " << text;
    EXPECT_NE(text.find(pid + " INFO second\r\n"), std::string::npos) << text;
}

TEST(VxLogger, ManyThreadsWriteWholeLines) {
    tolvar_test::TempDir dir;
    const std::wstring path = dir.File(L"threads.log");
    tolvar_test::LogCapture log;
    {
        LogFile file(path);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < 100; ++i) Write(LOG_LEVEL_INFO, L"thread " + std::to_wstring(t) + L" line");
            });
        }
        for (auto& thread : threads) thread.join();
    }
    EXPECT_EQ(log.Lines().size(), 800u);
    std::string text = tolvar_test::ReadFileBytes(path);
    size_t lines = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
    EXPECT_EQ(lines, 800u);
}

}  // namespace
