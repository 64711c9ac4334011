// The library's log lines while a command runs: they tell why something was refused. The
// program's one collector of them.
#pragma once

#include <string>
#include <vector>

#include "vxlogger/vxlogger.h"

namespace tolvar_cli {

// Takes the logger's sink while it lives (the lines still go to the log file); each line also
// goes to `onLine` when set.
class LibraryLog {
public:
    struct Line {
        LOG_MESSAGE_LEVEL level;
        std::wstring text;  // as logged, with its "(operation)" suffix
    };
    using Listener = void (*)(void* context, const Line& line);
    explicit LibraryLog(Listener onLine = nullptr, void* context = nullptr);
    ~LibraryLog();
    LibraryLog(const LibraryLog&) = delete;
    LibraryLog& operator=(const LibraryLog&) = delete;
    const std::vector<Line>& lines() const { return lines_; }
    // The error lines (level error and above) without their "(operation)" suffix, in UTF-8:
    // the operation names are for the log file, not for a user.
    std::vector<std::string> Errors() const;

private:
    static void OnLine(void* context, LOG_MESSAGE_LEVEL level, const wchar_t* line);
    Listener listener_;
    void* context_;
    std::vector<Line> lines_;
};

// A log line without its "(operation)" suffix.
std::wstring WithoutOperation(const std::wstring& line);

}  // namespace tolvar_cli
