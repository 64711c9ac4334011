// The file primitives the streams and records use: opening by FileOpen's mode word, writing a
// handle, a trailing delimiter and system error messages.
#pragma once

#include <string>

namespace VxTolvar {
namespace stream_files {

// INVALID_HANDLE_VALUE when the mode is refused or the open fails.
void* Open(const std::string& path, unsigned int mode);
void* Open(const std::wstring& path, unsigned int mode);
// Bytes written, or -1.
int Write(void* handle, const void* buffer, unsigned int count);
// `path` with one trailing backslash ("" gives "\").
std::wstring WithTrailingDelimiter(const std::wstring& path);
// The system's message for a Windows error code, without its trailing line break and period.
std::wstring ErrorMessage(unsigned int code);

}  // namespace stream_files
}  // namespace VxTolvar
