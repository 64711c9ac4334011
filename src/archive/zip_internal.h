// Internals of the zip code: exact code-page conversions (a name that cannot be converted is
// refused, never replaced by look-alike characters), the MS-DOS time stamps of zip entries,
// and the sizes of the fixed buffers.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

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

// The MS-DOS date (high 16 bits) and time (low 16 bits) of a UTC file time, in local time;
// 0 when it cannot be converted.
unsigned long FileTimeToDosStamp(const FILETIME& utc);
// The UTC file time of an MS-DOS stamp read as local time; false when it is not a valid stamp.
bool DosStampToFileTime(unsigned long dosStamp, FILETIME& utc);

}  // namespace archive
}  // namespace VxTolvar
