#include "streams/stream_files.h"

#include <windows.h>

namespace VxTolvar {
namespace stream_files {
namespace {

constexpr unsigned int kCreateMode = 0xFFFF;

// Access and sharing of an open mode; false for a refused combination.
bool Decode(unsigned int mode, DWORD& access, DWORD& share, DWORD& disposition) {
    if ((mode & 0xFFFF) == kCreateMode) {
        access = GENERIC_READ | GENERIC_WRITE;
        share = 0;
        disposition = CREATE_ALWAYS;
        return true;
    }
    static const DWORD kAccess[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
    static const DWORD kShare[] = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};
    const unsigned int a = mode & 0x3, s = (mode & 0xF0) >> 4;
    if (a > 2 || s > 4) return false;
    access = kAccess[a];
    share = kShare[s];
    disposition = OPEN_EXISTING;
    return true;
}

}  // namespace

void* Open(const std::wstring& path, unsigned int mode) {
    DWORD access, share, disposition;
    if (!Decode(mode, access, share, disposition)) return INVALID_HANDLE_VALUE;
    return CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void* Open(const std::string& path, unsigned int mode) {
    DWORD access, share, disposition;
    if (!Decode(mode, access, share, disposition)) return INVALID_HANDLE_VALUE;
    return CreateFileA(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

int Write(void* handle, const void* buffer, unsigned int count) {
    DWORD written = 0;
    if (!WriteFile(handle, buffer, count, &written, nullptr)) {
        Sleep(0);
        return -1;
    }
    return static_cast<int>(written);
}

std::wstring WithTrailingDelimiter(const std::wstring& path) {
    return !path.empty() && path.back() == L'\\' ? path : path + L'\\';
}

std::wstring ErrorMessage(unsigned int code) {
    constexpr DWORD kSize = 256;
    wchar_t text[kSize];
    const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY;
    DWORD length = FormatMessageW(flags, nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, kSize, nullptr);
    if (length < kSize) {
        while (length > 0 && (text[length - 1] <= L' ' || text[length - 1] == L'.')) --length;
    }
    return std::wstring(text, length);
}

}  // namespace stream_files
}  // namespace VxTolvar
