// What the archive commands (zip, unzip, ls) share: paths handed to the narrow ANSI API of the
// zip functions, and the library's log lines, which tell why an entry was refused.
#pragma once

#include <string>
#include <vector>

#include "vxlogger/vxlogger.h"

namespace tolvar_cli {

// The full path of `path` in the ANSI code page; false when it has no exact ANSI form (the zip
// functions would then open another file).
bool AnsiFullPath(const std::wstring& path, std::string& ansi);
// ANSI text of the zip functions to UTF-8 for output.
std::string AnsiToUtf8(const std::string& ansi);
// True when standard error is a console (progress lines go there only then).
bool ErrIsConsole();

// Collects the library's log lines while it lives; each line also goes to `onLine` when set.
class LibraryLog {
public:
    struct Line {
        LOG_MESSAGE_LEVEL level;
        std::wstring text;
    };
    using Listener = void (*)(void* context, const Line& line);
    explicit LibraryLog(Listener onLine = nullptr, void* context = nullptr);
    ~LibraryLog();
    LibraryLog(const LibraryLog&) = delete;
    LibraryLog& operator=(const LibraryLog&) = delete;
    const std::vector<Line>& lines() const { return lines_; }

private:
    static void OnLine(void* context, LOG_MESSAGE_LEVEL level, const wchar_t* line);
    Listener listener_;
    void* context_;
    std::vector<Line> lines_;
};

// A log line without its "(operation)" suffix.
std::wstring WithoutOperation(const std::wstring& line);

}  // namespace tolvar_cli
