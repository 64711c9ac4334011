// The one log line shape of the library:
//   <message and its variable parts>(<qualified operation name>)
// e.g. "value size error(VxTolvar::RegistryUtils::WriteString)".
#pragma once

#include <exception>
#include <new>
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

namespace VxTolvar {

// The one exception boundary of the exported functions: runs `body` and returns its result;
// if anything escapes it (std::bad_alloc included), logs one level-4 line for `operation` and
// returns `failure` instead, so nothing unwinds into the caller.
template <typename Result, typename Body>
Result Guarded(const char* operation, Result failure, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        LogError(operation, "out of memory");
    } catch (const std::exception& e) {
        LogError(operation, "unexpected failure: ", e.what());
    } catch (...) {
        LogError(operation, "unexpected failure");
    }
    return failure;
}

// The same for operations without a result.
template <typename Body>
void GuardedVoid(const char* operation, Body&& body) noexcept {
    Guarded(operation, 0, [&] {
        body();
        return 0;
    });
}

}  // namespace VxTolvar
