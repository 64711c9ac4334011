#include "library_log.h"

#include "console.h"

namespace tolvar_cli {

LibraryLog::LibraryLog(Listener onLine, void* context) : listener_(onLine), context_(context) {
    VxLogger::GetInstance()->SetSink(&LibraryLog::OnLine, this);
}

LibraryLog::~LibraryLog() { VxLogger::GetInstance()->SetSink(nullptr, nullptr); }

void LibraryLog::OnLine(void* context, LOG_MESSAGE_LEVEL level, const wchar_t* line) {
    auto* self = static_cast<LibraryLog*>(context);
    self->lines_.push_back({level, line ? line : L""});
    if (self->listener_) self->listener_(self->context_, self->lines_.back());
}

std::vector<std::string> LibraryLog::Errors() const {
    std::vector<std::string> errors;
    for (const Line& line : lines_) {
        if (line.level >= LOG_LEVEL_ERROR) errors.push_back(Utf8(WithoutOperation(line.text)));
    }
    return errors;
}

std::wstring WithoutOperation(const std::wstring& line) {
    if (line.empty() || line.back() != L')') return line;
    const size_t open = line.rfind(L'(');
    return open == std::wstring::npos ? line : line.substr(0, open);
}

}  // namespace tolvar_cli
