// Output of the small programs the tests start and read back: UTF-8 text and one JSON object
// per line on stdout, written whole so that lines of several writers never interleave.
#pragma once

#include <windows.h>

#include <string>

namespace tolvar_probe {

inline std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
    return out;
}

// Any nlohmann JSON type: invalid UTF-8 in a string is replaced rather than thrown on.
template <typename Json>
void PrintLine(const Json& object) {
    std::string line = object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace tolvar_probe
