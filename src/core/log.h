// The one log line shape of the library:
//   <message and its variable parts>(<qualified operation name>)
// e.g. "value size error(VxTolvar::RegistryUtils::WriteString)".
#pragma once

#include <sstream>
#include <string>

#include "vxlogger/vxlogger.h"

namespace VxTolvar {
namespace detail {

inline void PutLogPart(std::wstringstream& stream, const std::string& text) {
    for (char c : text) stream << c;  // narrow text: each byte widened by the stream
}
inline void PutLogPart(std::wstringstream& stream, const char* text) {
    if (text) stream << text;
}
inline void PutLogPart(std::wstringstream& stream, const std::wstring& text) { stream << text; }
inline void PutLogPart(std::wstringstream& stream, const wchar_t* text) {
    if (text) stream << text;
}
template <typename T>
inline void PutLogPart(std::wstringstream& stream, const T& value) {
    stream << value;
}

template <typename... Parts>
void LogLine(LOG_MESSAGE_LEVEL level, const char* operation, const Parts&... parts) {
    try {
        std::wstringstream stream;
        (PutLogPart(stream, parts), ...);
        stream << L"(" << operation << L")";
        VxLogger::GetInstance()->Log(level, stream);
    } catch (...) {
        // Logging never changes a result.
    }
}

}  // namespace detail

// Level 4: the operation returns its failure value.
template <typename... Parts>
void LogError(const char* operation, const Parts&... parts) {
    detail::LogLine(LOG_LEVEL_ERROR, operation, parts...);
}

// Level 3: progress, diagnostics, failures that change no result.
template <typename... Parts>
void LogInfo(const char* operation, const Parts&... parts) {
    detail::LogLine(LOG_LEVEL_INFO, operation, parts...);
}

}  // namespace VxTolvar
