/*
 * Exercises the process-wide VxLogger through its two outputs, an in-process sink and a log file
 * chosen by environment variables. Most tests log through Write, then compare what the sink
 * collected or the raw bytes of the file. The file setting lives in the environment and the logger
 * takes it up on Reconfigure, so a scoped object sets it and the file is read once that scope has
 * closed. The last tests start two writer processes on one file and parse the result for lost,
 * broken or reordered entries.
 */
#include "vxlogger/vxlogger.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <thread>
#include <utility>
#include <vector>

#include "core/win_handles.h"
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
    // Both variables are set before Reconfigure, which is what makes the running logger take them
    // up. The logger is shared by the whole process, so two of these must not overlap.
    explicit LogFile(const std::wstring& path, const wchar_t* level = L"info") {
        SetEnvironmentVariableW(L"VXLOGGER_FILE", path.c_str());
        SetEnvironmentVariableW(L"VXLOGGER_LEVEL", level);
        VxLogger::GetInstance()->Reconfigure();
    }
    // Earlier values are not restored: the file becomes "-", meaning no file, and the null value
    // deletes the level variable.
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
    // The lambda captures nothing, so it converts to a plain function pointer; the vector reaches
    // it through the context argument.
    VxLogger::GetInstance()->SetSink(
        [](void* context, LOG_MESSAGE_LEVEL, const wchar_t* line) {
            static_cast<std::vector<std::wstring>*>(context)->push_back(line);
        },
        &seen);
    Write(LOG_LEVEL_INFO, L"one");
    // The context stays non-null here, so it is the null function alone that removes the sink.
    // This must also happen before `seen` goes out of scope.
    VxLogger::GetInstance()->SetSink(nullptr, &seen);
    Write(LOG_LEVEL_INFO, L"two");
    EXPECT_EQ(seen, std::vector<std::wstring>{L"one"});
}

TEST(VxLogger, KeepsTheCallersLastError) {
    tolvar_test::TempDir dir;
    LogFile file(dir.File(L"keep.log"));
    // Set after the LogFile constructor, whose own Win32 calls could change the value, and
    // directly before the write under test.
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
    // The literal is split before "e" because a hex escape takes every hex digit that follows:
    // \x9fe would be read as one escape.
    size_t first = text.find(pid + " ERROR Gr\xc3\xbc\xc3\x9f" "e \xe6\x9d\xb1\xe4\xba\xac(Op::Name)\r\n");
    ASSERT_NE(first, std::string::npos) << text;
    // The match begins at " pid=", so offset 23 means that only a stamp such as "2099-01-01
    // 00:00:00.000" (10 + 1 + 12 characters) precedes it, and that the verbose entry left nothing
    // in front.
    EXPECT_EQ(first, 23u) << "a 23-character time stamp starts the line: " << text;
    EXPECT_NE(text.find(pid + " INFO second\r\n"), std::string::npos) << text;
}

// A message cannot end its entry and forge another one, nor carry terminal escapes or text
// that displays reordered or hidden (bidi overrides and marks, zero-width characters, the
// byte-order mark), in the file: those are written as visible escapes. The sink still gets
// the text.
TEST(VxLogger, FileEscapesControlCharactersSinkGetsTheExactText) {
    tolvar_test::TempDir dir;
    const std::wstring path = dir.File(L"escaped.log");
    // The NUL is added as a string built by count, since a literal appended with + would end at
    // it. The text behind it shows that the file receives the whole message while the sink's C
    // string stops there.
    const std::wstring message = std::wstring(L"vendor\r\n2099-01-01 00:00:00.000 pid=4 tid=4 ERROR forged") +
                                 L"\x1b[31m red\ttab\x7f\x85\u2028\u2029\u202e\u200e\ufeff\u2066\u200b\u061c" +
                                 std::wstring(1, L'\0') +
                                 L"\x01 Gr\u00fc\u00dfe C:\\path\\n(Op)";
    tolvar_test::LogCapture log;
    {
        LogFile file(path);
        Write(LOG_LEVEL_ERROR, message);
    }
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].line, message.c_str());  // a C string: up to the NUL

    const std::string text = tolvar_test::ReadFileBytes(path);
    ASSERT_GT(text.size(), 23u);
    EXPECT_EQ(text.find("\r\n"), text.size() - 2) << "one line only: " << text;
    // The length 6 keeps the NUL in the search set. The first hit being the very last byte, the
    // line feed of the closing CRLF, proves that none of these characters occurs raw earlier.
    EXPECT_EQ(text.find_first_of(std::string("\n\x1b\x7f\t\x01\0", 6)), text.size() - 1) << text;
    const std::string expected =
        " ERROR vendor\\r\\n2099-01-01 00:00:00.000 pid=4 tid=4 ERROR forged\\x1b[31m red\\ttab\\x7f\\x85"
        "\\u2028\\u2029\\u202e\\u200e\\ufeff\\u2066\\u200b\\u061c\\x00\\x01 Gr\xc3\xbc\xc3\x9f" "e C:\\path\\n(Op)\r\n";
    ASSERT_GE(text.size(), expected.size());
    EXPECT_EQ(text.substr(text.size() - expected.size()), expected);
}

TEST(VxLogger, ManyThreadsWriteWholeLines) {
    tolvar_test::TempDir dir;
    const std::wstring path = dir.File(L"threads.log");
    tolvar_test::LogCapture log;
    {
        LogFile file(path);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            // `t` is captured by value because the loop goes on changing it while the threads run.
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

// Two processes of several threads each append to `path`: every entry arrives, whole, once,
// and each thread's entries keep their order.
void TwoWritersShareTheFile(const std::wstring& path) {
    constexpr int kThreads = 4;
    constexpr int kLines = 5000;
    const std::wstring goName = L"TolvarLogWriterGo_" + std::to_wstring(GetCurrentProcessId());
    // Manual-reset and initially unset: one SetEvent lets every waiter through, even one that
    // arrives late. The process id in the name keeps simultaneous test runs apart.
    VxTolvar::win::UniqueHandle go(CreateEventW(nullptr, TRUE, FALSE, goName.c_str()));
    ASSERT_TRUE(go);

    const std::wstring writer = tolvar_test::ExeDir() + L"\\log_writer.exe";
    std::vector<VxTolvar::win::UniqueHandle> children;
    SetEnvironmentVariableW(L"VXLOGGER_FILE", path.c_str());  // inherited by the writers
    SetEnvironmentVariableW(L"VXLOGGER_LEVEL", L"info");
    for (const wchar_t* tag : {L"P0", L"P1"}) {
        // CreateProcessW may modify the command line, so it gets a writable buffer. The arguments
        // are tag, thread count, lines per thread and event name, as in: P0 4 5000
        // TolvarLogWriterGo_123.
        std::wstring line = L"\"" + writer + L"\" " + tag + L" " + std::to_wstring(kThreads) + L" " +
                            std::to_wstring(kLines) + L" " + goName;
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started = {};
        ASSERT_TRUE(CreateProcessW(writer.c_str(), &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                   nullptr, &startup, &started))
            << GetLastError();
        VxTolvar::win::UniqueHandle thread(started.hThread);
        children.emplace_back(started.hProcess);
    }
    // Each child received its copy of the environment when it was created, so resetting the
    // variables here does not affect it. This process never calls Reconfigure in between, so its
    // own logger is not redirected.
    SetEnvironmentVariableW(L"VXLOGGER_FILE", L"-");
    SetEnvironmentVariableW(L"VXLOGGER_LEVEL", nullptr);
    SetEvent(go.get());
    for (auto& child : children) {
        ASSERT_EQ(WaitForSingleObject(child.get(), 60000), WAIT_OBJECT_0);
        // Starts as a failure code, so a failed query is not taken for success.
        DWORD code = 1;
        GetExitCodeProcess(child.get(), &code);
        EXPECT_EQ(code, 0u);
    }

    const std::string text = tolvar_test::ReadFileBytes(path);
    // regex_match must cover the whole line, so two merged entries, or one short of its 200 dots,
    // count as broken. The groups capture process, thread and line number.
    const std::regex entry(
        "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} pid=\\d+ tid=\\d+ INFO (P[01]) T(\\d+) L(\\d+) \\.{200}");
    std::map<std::pair<std::string, int>, int> next;  // (process, thread) -> next line number
    size_t broken = 0;
    size_t misordered = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::smatch m;
        const std::string line = text.substr(start, end - start);
        if (std::regex_match(line, m, entry)) {
            // A new key starts at 0, so the first entry of each thread must be L0.
            int& expected = next[{m[1].str(), std::stoi(m[2].str())}];
            const int number = std::stoi(m[3].str());
            // Expecting the number after the one just read counts a gap once: if L8 follows L6,
            // one misorder is recorded and L9 comes next. Only the first three are reported
            // singly, to keep the output short.
            if (number != expected && ++misordered <= 3) ADD_FAILURE() << "lost or out of order before: " << line;
            expected = number + 1;
        } else if (++broken <= 3) {
            ADD_FAILURE() << "broken entry: " << line.substr(0, 120);
        }
        // For a last line without CRLF, `end` is the text size, so this moves past it and ends the
        // loop.
        start = end + 2;
    }
    EXPECT_EQ(broken, 0u);
    EXPECT_EQ(misordered, 0u);
    ASSERT_EQ(next.size(), 2u * kThreads);
    for (const auto& [writerThread, count] : next) {
        // The stored value is the last line number plus one, so 5000 means the thread ended with
        // L4999; with no misorder, none is missing or doubled.
        EXPECT_EQ(count, kLines) << writerThread.first << " T" << writerThread.second;
    }
}

TEST(VxLogger, TwoProcessesShareOneFileWithoutLosingOrBreakingEntries) {
    tolvar_test::TempDir dir;
    TwoWritersShareTheFile(dir.File(L"shared.log"));
}

// The kernel-object names a third process could compute from a log file's path to get in the
// way of a logger that guarded the file by name: VxLogger-<FNV-1a of the upper-cased final
// path>, in the global and the session namespace.
std::vector<std::wstring> NamesDerivedFromThePath(const std::wstring& path) {
    // OPEN_ALWAYS creates the file if needed, because the final path can only be asked of an open
    // handle.
    VxTolvar::win::UniqueFile file(CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    std::vector<std::wstring> names;
    wchar_t buffer[2048];
    for (DWORD flags : {FILE_NAME_NORMALIZED | VOLUME_NAME_NT, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS}) {
        DWORD n = file ? GetFinalPathNameByHandleW(file.get(), buffer, ARRAYSIZE(buffer), flags) : 0;
        // A result of at least the buffer size is the length required, not a path written; that
        // case and a failure fall back to the path as given.
        std::wstring name = (n > 0 && n < ARRAYSIZE(buffer)) ? std::wstring(buffer, n) : path;
        std::wstring upper(name.size(), L'\0');
        if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.data(), static_cast<int>(name.size()),
                          &upper[0], static_cast<int>(upper.size()), nullptr, nullptr, 0) == static_cast<int>(upper.size())) {
            name.swap(upper);
        }
        unsigned long long hash = 14695981039346656037ull;
        for (wchar_t c : name) {
            // Mixes in one whole UTF-16 unit per step, not single bytes; the unsigned product
            // wraps modulo 2^64.
            hash ^= static_cast<unsigned short>(c);
            hash *= 1099511628211ull;
        }
        wchar_t text[32];
        swprintf(text, ARRAYSIZE(text), L"VxLogger-%016llx", hash);
        names.push_back(std::wstring(L"Global\\") + text);
        names.push_back(std::wstring(L"Local\\") + text);
    }
    return names;
}

// Objects of another kind squatting on every name derived from the path change nothing: the
// writers still exclude each other, since what they lock is the file itself.
TEST(VxLogger, NamesSquattedByAnotherProcessDoNotUnguardTheFile) {
    tolvar_test::TempDir dir;
    const std::wstring path = dir.File(L"squatted.log");
    // The handles stay open until the test ends, which keeps the names taken. Kernel objects of
    // all kinds share one namespace, so a mutex could not be created under the name of one of
    // these events.
    std::vector<VxTolvar::win::UniqueHandle> squatters;
    for (const std::wstring& name : NamesDerivedFromThePath(path)) {
        squatters.emplace_back(CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
    }
    ASSERT_FALSE(squatters.empty());
    ASSERT_TRUE(squatters.front() || squatters.back());
    // Deriving the names created the file; removing it lets the writers start without one.
    DeleteFileW(path.c_str());
    TwoWritersShareTheFile(path);
}

}  // namespace
