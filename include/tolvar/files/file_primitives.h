// Thin wrappers over Windows file handles, path strings and the process command line. Narrow
// forms take ANSI text and call the ...A functions, wide forms the ...W functions, with the
// same rules. Nothing here logs or throws: failures give -1, false or "".
//
// Path strings: only "\" separates folders and ":" ends a drive part; "/" is an ordinary
// character. Character positions are 0-based; -1 means none.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "tolvar/export.h"

namespace VxTolvar {

using int64 = std::int64_t;

// ---- command line and messages ------------------------------------------------------------

// The process command line split into words: characters of code 32 or less separate them
// outside double quotes; a double quote switches quoting on and off and is not part of the
// word; a backslash is an ordinary character (so "C:\Program Files\Vendor\" next is two
// words); a pair of quotes before a word is skipped, so "" is no argument. The first word is
// the program name. ParamCount is the number of non-empty words after it; ParamStr(0) is the
// full path of the executable (however long), ParamStr(n) the n-th word in the ANSI code
// page, "" for a negative n or beyond the last. These rules differ from the run-time's argv
// (TextUtils::ParseCmdline follows those).
TOLVAR_API int ParamCount();
TOLVAR_API std::string ParamStr(int index);

// The system's message for a Windows error code ("" when it has none), without its trailing
// line break, white space and full stops. The reference forms also return `text`.
TOLVAR_API std::string& SysErrorMessage(unsigned int code, std::string& text);
TOLVAR_API std::string SysErrorMessageA(unsigned int code);
TOLVAR_API std::wstring& SysErrorMessage(unsigned int code, std::wstring& text);
TOLVAR_API std::wstring SysErrorMessageW(unsigned int code);

// ---- path strings -------------------------------------------------------------------------

// Position of the last character of `s` found in the NUL-terminated `delimiters` (a null
// pointer finds none); -1 when none.
TOLVAR_API int LastDelimiter(const char* delimiters, const std::string& s);
TOLVAR_API int LastDelimiter(const wchar_t* delimiters, const std::wstring& s);
// `index` lies inside `s` and s[index] is "\".
TOLVAR_API bool IsPathDelimiter(const std::string& s, int index);
TOLVAR_API bool IsPathDelimiter(const std::wstring& s, int index);
// `s` when it ends with "\", else `s` + "\" ("" gives "\"); `s` without one final "\".
TOLVAR_API std::string IncludeTrailingPathDelimiter(const std::string& s);
TOLVAR_API std::wstring IncludeTrailingPathDelimiter(const std::wstring& s);
TOLVAR_API std::string ExcludeTrailingPathDelimiter(const std::string& s);
TOLVAR_API std::wstring ExcludeTrailingPathDelimiter(const std::wstring& s);
// Up to and including the last "\" or ":" ("" when none) / the part after it (all when none).
TOLVAR_API std::string ExtractFilePath(const std::string& path);
TOLVAR_API std::wstring ExtractFilePath(const std::wstring& path);
TOLVAR_API std::string ExtractFileName(const std::string& path);
TOLVAR_API std::wstring ExtractFileName(const std::wstring& path);
// `name` with its extension (from its last ".", when no "\" or ":" follows it) replaced by
// `ext`, else `name` + `ext`; `ext` is taken as given, dot included.
TOLVAR_API std::string ChangeFileExt(const std::string& name, const std::string& ext);
TOLVAR_API std::wstring ChangeFileExt(const std::wstring& name, const std::wstring& ext);
// The current folder with a trailing "\"; "" on failure.
TOLVAR_API std::string GetCurrentPathA();
TOLVAR_API std::wstring GetCurrentPathW();
// Full path of a loaded module (null: the executable); "" on failure.
TOLVAR_API std::string GetModuleNameA(HINSTANCE module);
TOLVAR_API std::wstring GetModuleNameW(HINSTANCE module);

// ---- file handles ---------------------------------------------------------------------------
// Handles are Windows HANDLEs passed as void*; INVALID_HANDLE_VALUE (-1) is failure.

// Low 16 bits 0xFFFF: as FileCreate. Otherwise bits 0-1 choose the access (0 read, 1 write,
// 2 both; 3 is refused) and bits 4-7 the sharing (0x00 or 0x10 none, 0x20 read, 0x30 write,
// 0x40 both; above 0x40 refused); the file must exist. A refused mode gives -1 without any
// Windows call, so nothing is created.
TOLVAR_API void* FileOpen(const std::string& path, unsigned int mode);
TOLVAR_API void* FileOpen(const std::wstring& path, unsigned int mode);
// A new or truncated file with read and write access and no sharing.
TOLVAR_API void* FileCreate(const std::string& path);
TOLVAR_API void* FileCreate(const std::wstring& path);
TOLVAR_API void FileClose(void* handle);
// The new position, or -1; origin 0 start, 1 current, 2 end. The int form reaches positions
// below 0xFFFFFFFF only (as the 32-bit value, so above 2 GiB it is negative); a target
// beyond that gives -1 and the position stays.
TOLVAR_API int64 FileSeek(void* handle, int64 offset, int origin);
TOLVAR_API int FileSeek(void* handle, int offset, int origin);
// Bytes read or written, or -1. A failed write yields the processor once before returning.
TOLVAR_API int FileRead(void* handle, void* buffer, unsigned int count);
TOLVAR_API int FileWrite(void* handle, const void* buffer, unsigned int count);

// ---- files and folders by name ---------------------------------------------------------------

// The entry exists and is not a folder (null gives false).
TOLVAR_API bool FileExists(const char* path);
// The entry exists and is a folder.
TOLVAR_API bool DirectoryExists(const std::string& path);
TOLVAR_API bool DirectoryExists(const char* path);
TOLVAR_API bool DirectoryExists(const std::wstring& path);
// Size in bytes from the attribute data (64-bit), or -1.
TOLVAR_API int64 FileSize(const std::string& path);
// DeleteFile succeeded.
TOLVAR_API bool FileDelete(const std::string& path);
TOLVAR_API bool FileDelete(const char* path);
TOLVAR_API bool FileDelete(const std::wstring& path);
TOLVAR_API bool FileDelete(const wchar_t* path);
// MoveFile succeeded; an existing target is never replaced.
TOLVAR_API bool FileRename(const std::string& from, const std::string& to);
TOLVAR_API bool FileRename(const std::wstring& from, const std::wstring& to);
// CreateDirectory with default security succeeded; an existing folder gives false.
TOLVAR_API bool CreateDir(const std::string& path);
TOLVAR_API bool CreateDir(const char* path);
// Creates the folder and its missing parents; true when the folder exists afterwards (an
// empty path gives false; a drive or root counts when it exists).
TOLVAR_API bool ForceDirectories(const std::string& path);
TOLVAR_API bool ForceDirectories(const std::wstring& path);
// 0 when the file still has `size` and `lastWrite`, else 1. `isDirectory` becomes 1 for a
// folder (the result is then 1) and 0 otherwise.
TOLVAR_API int FileSizeOrTimeChanged(const std::wstring& path, int64 size, FILETIME lastWrite, int& isDirectory);
// 1 when the entry is a folder reparse point other than a symbolic link (a junction or a
// mount point), else 0. The entry is opened with full sharing, so a busy junction still reads.
TOLVAR_API int IsDirectoryJunction(const wchar_t* path);

}  // namespace VxTolvar
