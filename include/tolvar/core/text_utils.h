// Text conversion between UTF-16, UTF-8 and the ANSI code page; trimming, cutting,
// splitting and masking. Nothing here throws; failures give empty results. Out of memory, the
// trimming, cutting, splitting, case and masking operations also write one log line and leave
// their in-out arguments as they were.
#pragma once

#include <string>
#include <vector>

#include "tolvar/export.h"

namespace VxTolvar {

class TOLVAR_API TextUtils {
public:
    // A new NUL-terminated ANSI copy of `text`, or null for a null text or a failed
    // allocation. The caller releases it with delete[].
    static char* WcharToChar(const wchar_t* text);

    // These four stop at the first NUL of the input.
    static std::wstring ANSIToUnicode(const std::string& text);
    static std::string UnicodeToANSI(const std::wstring& text);
    static std::wstring UTF8ToUnicode(const std::string& text);
    static std::string UnicodeToUTF8(const std::wstring& text);

    // Whole-string conversions: embedded NULs are kept. codePage 0 is ANSI, 65001 UTF-8.
    static std::wstring StringToWString(const std::string& text, unsigned int codePage);
    static std::string WStringToString(const std::wstring& text, unsigned int codePage);

    // Only U+0020 is trimmed; tabs and other white space stay.
    static std::string TrimSPLeft(const std::string& text);
    static std::string TrimSPRight(const std::string& text);
    static std::string TrimSP(const std::string& text);
    static std::wstring TrimSPLeft(const std::wstring& text);
    static std::wstring TrimSPRight(const std::wstring& text);
    static std::wstring TrimSP(const std::wstring& text);

    // The text before / after the first `delimiter`; all of `value` when it does not occur.
    static std::wstring SeparateLeft(const std::wstring& value, const std::wstring& delimiter);
    static std::wstring SeparateRight(const std::wstring& value, const std::wstring& delimiter);
    // Returns the part before the delimiter and leaves the rest in `value` ("" when the
    // delimiter does not occur). Fetch trims both with TrimSP.
    static std::wstring FetchBin(std::wstring& value, const std::wstring& delimiter);
    static std::wstring Fetch(std::wstring& value, const std::wstring& delimiter);

    // Appends the parts between runs of delimiter characters: ";a;;b;" gives "", "a", "b".
    static void SplitW(const std::wstring& text, const std::wstring& delimiters,
                       std::vector<std::wstring>& parts);
    // Appends the parts between single delimiter characters: "a;;b" gives "a", "", "b".
    static void StringSplit(const std::string& text, const std::string& delimiters,
                            std::vector<std::string>& parts);
    // Splits a command line the way the Windows run-time does: white space separates,
    // double quotes group, 2n backslashes before a quote give n and a quote that toggles
    // quoting, 2n+1 give n and a literal quote; "" inside quotes gives one quote.
    static void ParseCmdline(const std::wstring& commandLine, std::vector<std::wstring>& arguments);

    // a-z to A-Z; everything else unchanged.
    static std::wstring ToUpper(const std::wstring& text);

    // Masks a text for a log line: under 3 characters unchanged; 3 or 4, the first two
    // become "*"; 5 or more, all but the first two and the last three become "*".
    static std::string DesensitizationForLog(const std::string& text);
    static std::wstring DesensitizationForLog(const std::wstring& text);
};

}  // namespace VxTolvar
