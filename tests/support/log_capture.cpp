/*
 * Registers a static callback as the logger singleton's sink and appends every line it receives to
 * a vector under a mutex. The queries search a copy taken under that lock, so a reader never walks
 * a vector that a logging thread is growing. Destruction sets a null sink and does not put an
 * earlier one back.
 */
#include "support/log_capture.h"

namespace tolvar_test {

LogCapture::LogCapture() { VxLogger::GetInstance()->SetSink(&LogCapture::OnLine, this); }
LogCapture::~LogCapture() { VxLogger::GetInstance()->SetSink(nullptr, nullptr); }

void LogCapture::OnLine(void* context, LOG_MESSAGE_LEVEL level, const wchar_t* line) {
    auto* self = static_cast<LogCapture*>(context);
    std::lock_guard<std::mutex> lock(self->mutex_);
    // A null line becomes an empty string, because a std::wstring must not be built from a null
    // pointer.
    self->entries_.push_back({level, line ? line : L""});
}

std::vector<LogCapture::Entry> LogCapture::Entries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
}

std::vector<std::wstring> LogCapture::Lines() const {
    std::vector<std::wstring> lines;
    for (const Entry& e : Entries()) lines.push_back(e.line);
    return lines;
}

bool LogCapture::Contains(const std::wstring& line) const {
    for (const Entry& e : Entries()) {
        if (e.line == line) return true;
    }
    return false;
}

bool LogCapture::Contains(LOG_MESSAGE_LEVEL level, const std::wstring& line) const {
    for (const Entry& e : Entries()) {
        if (e.level == level && e.line == line) return true;
    }
    return false;
}

void LogCapture::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
}

}  // namespace tolvar_test
