// Collects the log lines the library writes while the object lives.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "vxlogger/vxlogger.h"

namespace tolvar_test {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    struct Entry {
        LOG_MESSAGE_LEVEL level;
        std::wstring line;
    };
    std::vector<Entry> Entries() const;
    std::vector<std::wstring> Lines() const;
    // True when some line equals `line` exactly (and has `level`, when given).
    bool Contains(const std::wstring& line) const;
    bool Contains(LOG_MESSAGE_LEVEL level, const std::wstring& line) const;
    void Clear();

private:
    static void OnLine(void* context, LOG_MESSAGE_LEVEL level, const wchar_t* line);
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace tolvar_test
