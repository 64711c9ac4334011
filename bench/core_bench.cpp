// Throughput of the text conversions, splitting and the logger.
#include <string>
#include <vector>

#include "bench.h"
#include "core/win_handles.h"
#include "tolvar/core/string_util.h"
#include "tolvar/core/text_utils.h"
#include "vxlogger/vxlogger.h"

using VxTolvar::StringUtil;
using VxTolvar::TextUtils;

int main() {
    std::wstring wide;
    while (wide.size() < (1u << 20)) wide += L"Gr\u00fc\u00dfe aus \u6771\u4eac, printer 42; ";
    const std::string utf8 = TextUtils::UnicodeToUTF8(wide);
    volatile size_t sink = 0;

    bench::Run("UnicodeToUTF8 (1 Mi chars)", static_cast<double>(utf8.size()),
               [&] { sink = TextUtils::UnicodeToUTF8(wide).size(); });
    bench::Run("UTF8ToUnicode (1 Mi chars)", static_cast<double>(utf8.size()),
               [&] { sink = TextUtils::UTF8ToUnicode(utf8).size(); });
    bench::Run("SplitW at \";, \" (1 Mi chars)", static_cast<double>(wide.size() * 2), [&] {
        std::vector<std::wstring> parts;
        TextUtils::SplitW(wide, L";, ", parts);
        sink = parts.size();
    });
    bench::Run("IsIpLegal", 0, [&] { sink = StringUtil::IsIpLegal(std::string("192.168.100.254")); });
    bench::Run("VxLogger::Log (file off)", 0, [&] {
        std::wstringstream line;
        line << L"value size error(VxTolvar::RegistryUtils::WriteString)";
        VxLogger::GetInstance()->Log(LOG_LEVEL_ERROR, line);
    });

    // The log file: the logger against the one append it makes per entry, and against that
    // append inside the named mutex it takes for the other processes sharing the file.
    wchar_t temp[MAX_PATH + 1];
    const std::wstring folder(temp, GetTempPathW(MAX_PATH + 1, temp));
    const std::wstring logPath = folder + L"tolvar_bench_logger.log";
    const std::wstring rawPath = folder + L"tolvar_bench_raw.log";
    const std::wstring entry = L"value size error(VxTolvar::RegistryUtils::WriteString)";
    const std::string rawLine = "2026-12-22 17:03:04.123 pid=1234 tid=5678 ERROR " +
                                std::string(entry.begin(), entry.end()) + "\r\n";
    {
        VxTolvar::win::UniqueFile raw(CreateFileW(rawPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        VxTolvar::win::UniqueHandle lock(CreateMutexW(nullptr, FALSE, L"Local\\TolvarBenchLoggerLock"));
        const double append = bench::Run("WriteFile append (baseline)", 0, [&] {
            DWORD written = 0;
            WriteFile(raw.get(), rawLine.data(), static_cast<DWORD>(rawLine.size()), &written, nullptr);
        });
        const double locked = bench::Run("WriteFile append in a named mutex", 0, [&] {
            WaitForSingleObject(lock.get(), INFINITE);
            DWORD written = 0;
            WriteFile(raw.get(), rawLine.data(), static_cast<DWORD>(rawLine.size()), &written, nullptr);
            ReleaseMutex(lock.get());
        });
        SetEnvironmentVariableW(L"VXLOGGER_FILE", logPath.c_str());
        VxLogger::GetInstance()->Reconfigure();
        const double logged = bench::Run("VxLogger::Log (file on)", 0, [&] {
            std::wstringstream line;
            line << entry;
            VxLogger::GetInstance()->Log(LOG_LEVEL_ERROR, line);
        });
        SetEnvironmentVariableW(L"VXLOGGER_FILE", L"-");
        VxLogger::GetInstance()->Reconfigure();
        bench::Ratio("mutex + append vs append", locked, append);
        bench::Ratio("VxLogger::Log vs append", logged, append);
    }
    DeleteFileW(logPath.c_str());
    DeleteFileW(rawPath.c_str());
    (void)sink;
    return 0;
}
