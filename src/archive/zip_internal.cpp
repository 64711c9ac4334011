#include "archive/zip_internal.h"

#include <cerrno>
#include <climits>

#include <unzip.h>

#include "core/log.h"
#include "core/text_convert.h"
#include "core/win_handles.h"

namespace VxTolvar {
namespace archive {

// The exact rules live with the library's other code-page conversions.
bool AnsiToWideExact(const std::string& ansi, std::wstring& wide) { return text_convert::ToWideExact(ansi, CP_ACP, wide); }

bool Utf8ToWideExact(const std::string& utf8, std::wstring& wide) { return text_convert::ToWideExact(utf8, CP_UTF8, wide); }

bool WideToAnsiExact(const std::wstring& wide, std::string& ansi) { return text_convert::ToAnsiExact(wide, ansi); }

std::string WideToUtf8(const std::wstring& wide) { return text_convert::ToNarrow(wide, CP_UTF8); }

std::wstring Utf8ToWide(const std::string& utf8) { return text_convert::ToWide(utf8, CP_UTF8); }

std::string VisibleName(const std::string& name) {
    std::string visible;
    for (char c : name) {
        if (c == '\0') {
            visible += "\\x00";
        } else {
            visible += c;
        }
    }
    return visible;
}

void LogEntryCountDisagreement(void* archive, unsigned long long held, const char* operation, const char* prefix) {
    ZPOS64_T declared = held;
    if (unzGetDeclaredEntryCount64(archive, &declared) != UNZ_OK || declared == held) return;
    LogInfo(operation, prefix, " the end record counts ", static_cast<unsigned long long>(declared),
            " entries, the central directory holds ", held, ": all ", held, " are read");
}

DWORD OpenCallerFolder(const std::wstring& pathIn, dir_handle::HeldFolder& out) {
    std::wstring path = pathIn;
    // "C:\" and "\" stay as they are; "C:\x\" loses its separator.
    while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/') && !(path.size() == 3 && path[1] == L':'))
        path.pop_back();
    DWORD error = dir_handle::HeldFolder::Open(path, out);
    if (error != dir_handle::kErrorLinkRefused) return error;
    win::UniqueFile folder(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder) return GetLastError();
    std::wstring resolved(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = GetFinalPathNameByHandleW(folder.get(), &resolved[0], static_cast<DWORD>(resolved.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (size == 0) return GetLastError();
        if (size < resolved.size()) {
            resolved.resize(size);
            break;
        }
        resolved.resize(size + 1);
    }
    return dir_handle::HeldFolder::Open(resolved, out);
}

int ErrnoFromWin32(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DIRECTORY:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        default:
            return EINVAL;
    }
}

unsigned long FileTimeToDosStamp(const FILETIME& utc) {
    FILETIME local;
    WORD date = 0;
    WORD time = 0;
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToDosDateTime(&local, &date, &time)) return 0;
    // For 2024-05-17 14:30:10 local time the date is 0x58B1 and the time 0x73C5, giving
    // 0x58B173C5. Seconds are stored in steps of two.
    return (static_cast<unsigned long>(date) << 16) | time;
}

bool DosStampToFileTime(unsigned long dosStamp, FILETIME& utc) {
    FILETIME local;
    // The order matters: local is filled by the first call, and && keeps the second from reading
    // it when the stamp is invalid.
    return DosDateTimeToFileTime(static_cast<WORD>(dosStamp >> 16), static_cast<WORD>(dosStamp & 0xFFFF), &local) &&
           LocalFileTimeToFileTime(&local, &utc);
}

}  // namespace archive
}  // namespace VxTolvar
