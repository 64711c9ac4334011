// Internals of the zip code: exact code-page conversions (a name that cannot be converted is
// refused, never replaced by look-alike characters), the MS-DOS time stamps of zip entries,
// and the sizes of the fixed buffers.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "files/dir_handle.h"

namespace VxTolvar {
namespace archive {

constexpr std::size_t kCopyBufferSize = 8192;  // one piece of a file copied into or out of an archive
constexpr std::size_t kNameBufferSize = 260;   // entry names as minizip hands them out
constexpr std::size_t kMaxPathBytes = 260;     // a joined output path, NUL included
constexpr std::size_t kStreamBufferSize = 64 * 1024;  // the run-time buffer of files read or written

// Over the whole text, NULs included; false when a byte sequence is not valid in the code
// page (or the text is empty: "" converts to "" and true).
bool AnsiToWideExact(const std::string& ansi, std::wstring& wide);
bool Utf8ToWideExact(const std::string& utf8, std::wstring& wide);
// False when a character has no form of its own in the ANSI code page: the system would put a
// "best fit" look-alike or "?" in its place, and a different name would be written.
bool WideToAnsiExact(const std::wstring& wide, std::string& ansi);
// Never fails for text that came from the exact conversions above.
std::string WideToUtf8(const std::wstring& wide);
std::wstring Utf8ToWide(const std::string& utf8);

// `name` with each NUL written as "\x00", as the log file shows other control characters: a
// log line ends at a NUL, and the part after it is what makes such a name hostile.
std::string VisibleName(const std::string& name);

// When the archive's end record counts another number of entries than its central directory
// holds (`held`, which minizip walks), one level-3 line "<prefix> the end record counts N
// entries, the central directory holds M: all M are read" for `operation`.
void LogEntryCountDisagreement(void* archive, unsigned long long held, const char* operation, const char* prefix);

// Holds the folder a caller named (the extraction target, the top of AddDir). The caller's
// own path may lead through links, the last element included: that is where the caller wants
// to work, so a link there is resolved once and the folder it leads to is held. Below it
// nothing is ever reached through a link.
DWORD OpenCallerFolder(const std::wstring& path, dir_handle::HeldFolder& out);

// The C run-time's error number for a Win32 error of a file open or create.
int ErrnoFromWin32(DWORD error);

// The MS-DOS date (high 16 bits) and time (low 16 bits) of a UTC file time, in local time;
// 0 when it cannot be converted.
unsigned long FileTimeToDosStamp(const FILETIME& utc);
// The UTC file time of an MS-DOS stamp read as local time; false when it is not a valid stamp.
bool DosStampToFileTime(unsigned long dosStamp, FILETIME& utc);

}  // namespace archive
}  // namespace VxTolvar
