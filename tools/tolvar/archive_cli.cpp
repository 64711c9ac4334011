/*
 * Converts paths and text between UTF-16, ANSI and UTF-8 for the archive commands and records the
 * library's log. LibraryLog registers itself with the logger singleton, whose callback leads back
 * to the object through the context pointer.
 */
#include "archive_cli.h"

#include <windows.h>

#include "console.h"
#include "tolvar/printer_vendor/printer_host.h"

namespace tolvar_cli {

bool AnsiFullPath(const std::wstring& path, std::string& ansi) {
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return false;
    std::wstring full(size, L'\0');
    size = GetFullPathNameW(path.c_str(), size, &full[0], nullptr);
    // On success the length excludes the terminator, so a result as large as the buffer means the
    // path grew between the two calls.
    if (size == 0 || size >= full.size()) return false;
    full.resize(size);
    ansi = Tolvar::WStringToString(full);
    // Characters the code page lacks do not survive the round trip, so the comparison exposes
    // them.
    return !ansi.empty() && Tolvar::StringToWString(ansi) == full;
}

std::string AnsiToUtf8(const std::string& ansi) { return Utf8(Tolvar::StringToWString(ansi)); }

bool ErrIsConsole() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

LibraryLog::LibraryLog(Listener onLine, void* context) : listener_(onLine), context_(context) {
    VxLogger::GetInstance()->SetSink(&LibraryLog::OnLine, this);
}

LibraryLog::~LibraryLog() { VxLogger::GetInstance()->SetSink(nullptr, nullptr); }

void LibraryLog::OnLine(void* context, LOG_MESSAGE_LEVEL level, const wchar_t* line) {
    auto* self = static_cast<LibraryLog*>(context);
    self->lines_.push_back({level, line ? line : L""});
    if (self->listener_) self->listener_(self->context_, self->lines_.back());
}

std::wstring WithoutOperation(const std::wstring& line) {
    if (line.empty() || line.back() != L')') return line;
    const size_t open = line.rfind(L'(');
    return open == std::wstring::npos ? line : line.substr(0, open);
}

}  // namespace tolvar_cli
