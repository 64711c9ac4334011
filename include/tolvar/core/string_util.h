// Tests and case changes on narrow and wide text. The conversions behave exactly as the
// TextUtils operations of the same name.
#pragma once

#include <string>

#include "tolvar/export.h"

namespace VxTolvar {

class TOLVAR_API StringUtil {
public:
    static char* WcharToChar(const wchar_t* text);
    static std::wstring UTF8ToUnicode(const std::string& text);
    static std::string UnicodeToUTF8(const std::wstring& text);

    // Not empty and every character a decimal digit 0-9.
    static bool IsNumber(const std::string& text);
    static bool IsNumberW(const std::wstring& text);

    // ASCII letters only.
    static std::string UpperCase(const std::string& text);
    static std::string LowerCase(const std::string& text);
    static std::wstring LowerCase(const std::wstring& text);
    static std::wstring UpperCase(const std::wstring& text);

    // A dotted IPv4 address: the first number 1-255 without leading zeros, the others
    // 0-255 with up to two leading zeros.
    static bool IsIpLegal(const std::string& text);
    static bool IsIpLegal(const std::wstring& text);

    // True when `prefix` is empty or `text` begins with it (case-sensitive).
    static bool StartWith(const std::string& text, const std::string& prefix);
    static bool StartWith(const std::wstring& text, const std::wstring& prefix);
};

}  // namespace VxTolvar
