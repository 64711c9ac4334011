// Core services against what a caller would otherwise use: the text conversions against the
// raw WideCharToMultiByte/MultiByteToWideChar pair, splitting against wcstok_s, the address
// check against inet_pton, a log call against building its line.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cwchar>
#include <sstream>
#include <string>
#include <vector>

#include "bench.h"
#include "core/win_handles.h"
#include "tolvar/core/string_util.h"
#include "tolvar/core/text_utils.h"
#include "vxlogger/vxlogger.h"

using VxTolvar::StringUtil;
using VxTolvar::TextUtils;

namespace {

// 4 Mi UTF-16 code units of mixed Latin, accented and CJK text.
const std::wstring& WideText() {
    // Built on the first call and kept for the rest of the run. The bodies fetch it before their
    // state loop, so building it is never timed.
    static const std::wstring text = [] {
        std::wstring t;
        const std::wstring piece = L"Gr\u00fc\u00dfe aus \u6771\u4eac, printer 42; ";
        while (t.size() < (4u << 20)) t += piece;
        // 161320 pieces make 4194320 units, so 16 are cut off to leave exactly 4194304. No
        // character here needs a surrogate pair, so the cut cannot split one.
        t.resize(4u << 20);
        return t;
    }();
    return text;
}

const std::string& Utf8Text() {
    // Both directions work on the same text: this is WideText() converted once, 161319 whole
    // pieces of 32 bytes and a 12-byte tail, 5162220 bytes.
    static const std::string text = TextUtils::UnicodeToUTF8(WideText());
    return text;
}

// Converts in two calls, the first to measure and the second to fill a string of exactly that
// size. The length is passed explicitly, so no terminator is counted or written. Empty text makes
// both calls return 0 and gives an empty string.
std::string RawToUtf8(const std::wstring& text) {
    const int length = static_cast<int>(text.size());
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, &out[0], size, nullptr, nullptr);
    return out;
}

// The reverse of RawToUtf8, with the same measure-then-fill steps; here the size counts UTF-16
// units, not bytes.
std::wstring RawToWide(const std::string& text) {
    const int length = static_cast<int>(text.size());
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, &out[0], size);
    return out;
}

// Takes the bytes handled per iteration and reports the total over all iterations. The product is
// formed in 64 bits, as 5 MB passes the 32-bit range after a few hundred iterations.
void Bytes(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

std::wstring TempFile(const wchar_t* name) {
    wchar_t folder[MAX_PATH + 1];
    // GetTempPathW returns the length without the terminator and ends the path with a backslash,
    // so the name can follow directly. The buffer has the MAX_PATH + 1 characters that the longest
    // result needs. On failure it returns 0, which leaves the bare name, relative to the current
    // directory.
    return std::wstring(folder, GetTempPathW(MAX_PATH + 1, folder)) + name;
}

}  // namespace

// Only registers the pairs. The library may call a body several times while it settles the
// iteration count, so each body prepares its own state and cleans up after its loop; only the loop
// is timed.
void RegisterBenchmarks() {
    const auto ms = [](bench::Benchmark* b) { b->Unit(benchmark::kMillisecond); };

    bench::Compare(
        "UnicodeToUTF8/4Mi",
        [](benchmark::State& state) {
            const std::wstring& text = WideText();
            for (auto _ : state) benchmark::DoNotOptimize(TextUtils::UnicodeToUTF8(text));
            // Both conversion directions count the UTF-8 size, so their throughput figures can be
            // compared with each other.
            Bytes(state, Utf8Text().size());
        },
        "WideCharToMultiByte-pair/4Mi",
        [](benchmark::State& state) {
            const std::wstring& text = WideText();
            for (auto _ : state) benchmark::DoNotOptimize(RawToUtf8(text));
            Bytes(state, Utf8Text().size());
        },
        ms);

    bench::Compare(
        "UTF8ToUnicode/4Mi",
        [](benchmark::State& state) {
            const std::string& text = Utf8Text();
            for (auto _ : state) benchmark::DoNotOptimize(TextUtils::UTF8ToUnicode(text));
            Bytes(state, text.size());
        },
        "MultiByteToWideChar-pair/4Mi",
        [](benchmark::State& state) {
            const std::string& text = Utf8Text();
            for (auto _ : state) benchmark::DoNotOptimize(RawToWide(text));
            Bytes(state, text.size());
        },
        ms);

    bench::Compare(
        "SplitW/4Mi",
        [](benchmark::State& state) {
            const std::wstring& text = WideText();
            for (auto _ : state) {
                // A new vector on each pass, as in the baseline, so both sides pay for growing and
                // freeing the parts.
                std::vector<std::wstring> parts;
                TextUtils::SplitW(text, L";, ", parts);
                benchmark::DoNotOptimize(parts.data());
            }
            // Two bytes per UTF-16 unit: 8 MiB per iteration.
            Bytes(state, WideText().size() * 2);
        },
        "wcstok_s/4Mi",
        [](benchmark::State& state) {
            const std::wstring& text = WideText();
            for (auto _ : state) {
                // wcstok_s writes terminators into the text it splits, so each pass needs a new
                // copy, and the copy belongs to the timed cost.
                std::wstring copy = text;
                std::vector<std::wstring> parts;
                wchar_t* context = nullptr;
                // The first call passes the text, later ones null to go on from the context. Each
                // of the three characters is a separator and runs of them give no empty token, so
                // a piece yields five: the greeting, "aus", the city, "printer" and "42".
                for (wchar_t* t = wcstok_s(&copy[0], L";, ", &context); t;
                     t = wcstok_s(nullptr, L";, ", &context)) {
                    parts.emplace_back(t);
                }
                benchmark::DoNotOptimize(parts.data());
            }
            Bytes(state, WideText().size() * 2);
        },
        ms);

    bench::Compare(
        "IsIpLegal",
        [](benchmark::State& state) {
            const std::string address = "192.168.100.254";
            for (auto _ : state) benchmark::DoNotOptimize(StringUtil::IsIpLegal(address));
        },
        "inet_pton",
        [](benchmark::State& state) {
            const std::string address = "192.168.100.254";
            IN_ADDR out;
            for (auto _ : state) benchmark::DoNotOptimize(inet_pton(AF_INET, address.c_str(), &out));
        });

    bench::Compare(
        "VxLogger::Log(file off)",
        [](benchmark::State& state) {
            for (auto _ : state) {
                // The stream is built inside the loop as in the baseline, so the difference
                // between the two is what Log itself adds.
                std::wstringstream line;
                line << L"value size error(VxTolvar::RegistryUtils::WriteString)";
                VxLogger::GetInstance()->Log(LOG_LEVEL_ERROR, line);
            }
        },
        "wstringstream-line",
        [](benchmark::State& state) {
            for (auto _ : state) {
                std::wstringstream line;
                line << L"value size error(VxTolvar::RegistryUtils::WriteString)";
                benchmark::DoNotOptimize(line.str());
            }
        });

    // The log file: the logger, which appends each entry under a byte-range lock on the file
    // shared with the other processes writing it, against the bare append it makes per entry;
    // then the same append under a named mutex (the other way to guard a file between
    // processes) and under the byte-range lock alone, each against the bare append, to show
    // what the guard costs and what the rest of the logger does.
    bench::Compare(
        "VxLogger::Log(file on)",
        [](benchmark::State& state) {
            const std::wstring path = TempFile(L"tolvar_bench_logger.log");
            // The variable has to be set before Reconfigure for the new path to be picked up. It
            // changes this process's environment only.
            SetEnvironmentVariableW(L"VXLOGGER_FILE", path.c_str());
            VxLogger::GetInstance()->Reconfigure();
            for (auto _ : state) {
                std::wstringstream line;
                line << L"value size error(VxTolvar::RegistryUtils::WriteString)";
                VxLogger::GetInstance()->Log(LOG_LEVEL_ERROR, line);
            }
            // The logger is switched away from the file before the file is deleted, and later
            // benchmarks do not inherit the setting.
            SetEnvironmentVariableW(L"VXLOGGER_FILE", L"-");
            VxLogger::GetInstance()->Reconfigure();
            DeleteFileW(path.c_str());
        },
        "WriteFile-append",
        [](benchmark::State& state) {
            const std::wstring path = TempFile(L"tolvar_bench_raw.log");
            // Append access without general write access makes each write land at the current end
            // of the file. CREATE_ALWAYS empties a file left by an earlier run.
            VxTolvar::win::UniqueFile raw(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
            const std::string entry =
                "2026-12-22 17:03:04.123 pid=1234 tid=5678 ERROR value size error(VxTolvar::RegistryUtils::WriteString)\r\n";
            for (auto _ : state) {
                DWORD written = 0;
                WriteFile(raw.get(), entry.data(), static_cast<DWORD>(entry.size()), &written, nullptr);
            }
            // The handle does not share delete access, so it must be closed before DeleteFileW can
            // succeed.
            raw.reset();
            DeleteFileW(path.c_str());
        });

    // Returns a benchmark body for the chosen guard. The flag is captured by value because the
    // body runs after RegisterBenchmarks has returned.
    const auto guardedAppend = [](bool mutexGuard) {
        return [mutexGuard](benchmark::State& state) {
            const std::wstring path = TempFile(mutexGuard ? L"tolvar_bench_mutex.log" : L"tolvar_bench_range.log");
            // Read access is added because LockFileEx needs a handle with read or write access,
            // and append access alone is not enough. Both guards use the same handle rights, so
            // they differ only in the guard.
            VxTolvar::win::UniqueFile raw(CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_DATA,
                                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                                      FILE_ATTRIBUTE_NORMAL, nullptr));
            VxTolvar::win::UniqueHandle mutex(CreateMutexW(nullptr, FALSE, L"Local\\tolvar_bench_log_mutex"));
            const std::string entry =
                "2026-12-22 17:03:04.123 pid=1234 tid=5678 ERROR value size error(VxTolvar::RegistryUtils::WriteString)\r\n";
            for (auto _ : state) {
                DWORD written = 0;
                if (mutexGuard) {
                    WaitForSingleObject(mutex.get(), 2000);
                    WriteFile(raw.get(), entry.data(), static_cast<DWORD>(entry.size()), &written, nullptr);
                    ReleaseMutex(mutex.get());
                } else {
                    OVERLAPPED at = {};
                    // The high half of the offset puts the locked byte at 2^62, far past any log
                    // data. Windows allows locks beyond the end of a file, and there the lock
                    // never covers bytes being written or read.
                    at.OffsetHigh = 0x40000000;
                    // Without LOCKFILE_FAIL_IMMEDIATELY the call waits until the lock is granted.
                    // The file is not opened for overlapped I/O, so the structure only carries the
                    // offset.
                    LockFileEx(raw.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at);
                    WriteFile(raw.get(), entry.data(), static_cast<DWORD>(entry.size()), &written, nullptr);
                    // The unlock must name the same offset and length as the lock: one byte at
                    // 2^62.
                    UnlockFileEx(raw.get(), 0, 1, 0, &at);
                }
            }
            raw.reset();
            DeleteFileW(path.c_str());
        };
    };
    const auto bareAppend = [](benchmark::State& state) {
        const std::wstring path = TempFile(L"tolvar_bench_raw2.log");
        VxTolvar::win::UniqueFile raw(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        const std::string entry =
            "2026-12-22 17:03:04.123 pid=1234 tid=5678 ERROR value size error(VxTolvar::RegistryUtils::WriteString)\r\n";
        for (auto _ : state) {
            DWORD written = 0;
            WriteFile(raw.get(), entry.data(), static_cast<DWORD>(entry.size()), &written, nullptr);
        }
        raw.reset();
        DeleteFileW(path.c_str());
    };
    // The same bare append is registered under two names, so that each guard has its own baseline
    // run next to it.
    bench::Compare("named-mutex+append", guardedAppend(true), "append(mutex baseline)", bareAppend);
    bench::Compare("LockFileEx+append", guardedAppend(false), "append(range-lock baseline)", bareAppend);
}
