#include "archive/zip_internal.h"

#include "core/text_convert.h"

namespace VxTolvar {
namespace archive {

// The exact rules live with the library's other code-page conversions.
bool AnsiToWideExact(const std::string& ansi, std::wstring& wide) { return text_convert::ToWideExact(ansi, CP_ACP, wide); }

bool Utf8ToWideExact(const std::string& utf8, std::wstring& wide) { return text_convert::ToWideExact(utf8, CP_UTF8, wide); }

bool WideToAnsiExact(const std::wstring& wide, std::string& ansi) { return text_convert::ToAnsiExact(wide, ansi); }

std::string WideToUtf8(const std::wstring& wide) { return text_convert::ToNarrow(wide, CP_UTF8); }

std::wstring Utf8ToWide(const std::string& utf8) { return text_convert::ToWide(utf8, CP_UTF8); }

unsigned long FileTimeToDosStamp(const FILETIME& utc) {
    FILETIME local;
    WORD date = 0;
    WORD time = 0;
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToDosDateTime(&local, &date, &time)) return 0;
    return (static_cast<unsigned long>(date) << 16) | time;
}

bool DosStampToFileTime(unsigned long dosStamp, FILETIME& utc) {
    FILETIME local;
    return DosDateTimeToFileTime(static_cast<WORD>(dosStamp >> 16), static_cast<WORD>(dosStamp & 0xFFFF), &local) &&
           LocalFileTimeToFileTime(&local, &utc);
}

}  // namespace archive
}  // namespace VxTolvar
