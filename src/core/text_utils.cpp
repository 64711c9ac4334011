/*
 * Converts, trims, cuts, splits and masks text. The conversions pass to text_convert: the ANSI and
 * UTF-8 pairs stop at the first NUL, while the two with a code page argument take the whole input.
 * Trimming and masking are templates shared by the narrow and wide overloads. FetchBin and Fetch
 * shorten the caller's string as they read it, and the splitting functions append to the caller's
 * vector without clearing it.
 */
#include "tolvar/core/text_utils.h"

#include <windows.h>

#include <new>

#include "core/pure/command_line.h"
#include "core/text_convert.h"

namespace VxTolvar {

// The caller owns the result and must release it with delete[]; null input or a failed step gives
// null.
char* TextUtils::WcharToChar(const wchar_t* text) {
    if (!text) return nullptr;
    // Length -1 counts the terminator too, so empty text has size 1 and gives an empty string, not
    // null.
    int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return nullptr;
    char* copy = new (std::nothrow) char[static_cast<size_t>(size)];
    if (!copy) return nullptr;
    if (WideCharToMultiByte(CP_ACP, 0, text, -1, copy, size, nullptr, nullptr) <= 0) {
        delete[] copy;
        return nullptr;
    }
    return copy;
}

std::wstring TextUtils::ANSIToUnicode(const std::string& text) {
    return text_convert::ToWideUpToNul(text, CP_ACP);
}
std::string TextUtils::UnicodeToANSI(const std::wstring& text) {
    return text_convert::ToNarrowUpToNul(text, CP_ACP);
}
std::wstring TextUtils::UTF8ToUnicode(const std::string& text) {
    return text_convert::ToWideUpToNul(text, CP_UTF8);
}
std::string TextUtils::UnicodeToUTF8(const std::wstring& text) {
    return text_convert::ToNarrowUpToNul(text, CP_UTF8);
}
std::wstring TextUtils::StringToWString(const std::string& text, unsigned int codePage) {
    return text_convert::ToWide(text, codePage);
}
std::string TextUtils::WStringToString(const std::wstring& text, unsigned int codePage) {
    return text_convert::ToNarrow(text, codePage);
}

namespace {

// Only the space character is trimmed; tabs and line ends stay, and text made of spaces alone
// gives "".
template <typename String>
String TrimLeft(const String& text) {
    size_t first = text.find_first_not_of(typename String::value_type(' '));
    return first == String::npos ? String() : text.substr(first);
}

template <typename String>
String TrimRight(const String& text) {
    size_t last = text.find_last_not_of(typename String::value_type(' '));
    return last == String::npos ? String() : text.substr(0, last + 1);
}

template <typename String>
String Mask(const String& text) {
    using Char = typename String::value_type;
    String masked = text;
    const size_t n = masked.size();
    if (n < 3) return masked;
    // Three or four characters lose the first two: "abcd" becomes "**cd".
    if (n <= 4) {
        masked[0] = masked[1] = Char('*');
        return masked;
    }
    // From six characters on, the first two and last three stay readable: with n = 8 the loop
    // covers 2 to 4, and "abcdefgh" becomes "ab***fgh".
    for (size_t i = 2; i < n - 3; ++i) masked[i] = Char('*');
    return masked;
}

}  // namespace

std::string TextUtils::TrimSPLeft(const std::string& text) { return TrimLeft(text); }
std::string TextUtils::TrimSPRight(const std::string& text) { return TrimRight(text); }
std::string TextUtils::TrimSP(const std::string& text) { return TrimRight(TrimLeft(text)); }
std::wstring TextUtils::TrimSPLeft(const std::wstring& text) { return TrimLeft(text); }
std::wstring TextUtils::TrimSPRight(const std::wstring& text) { return TrimRight(text); }
std::wstring TextUtils::TrimSP(const std::wstring& text) { return TrimRight(TrimLeft(text)); }

// The first match decides: "a=b=c" cut at "=" gives "a" here and "b=c" from SeparateRight. Without
// a match both return the whole value.
std::wstring TextUtils::SeparateLeft(const std::wstring& value, const std::wstring& delimiter) {
    size_t at = value.find(delimiter);
    return at == std::wstring::npos ? value : value.substr(0, at);
}

std::wstring TextUtils::SeparateRight(const std::wstring& value, const std::wstring& delimiter) {
    size_t at = value.find(delimiter);
    return at == std::wstring::npos ? value : value.substr(at + delimiter.size());
}

std::wstring TextUtils::FetchBin(std::wstring& value, const std::wstring& delimiter) {
    std::wstring left = SeparateLeft(value, delimiter);
    // SeparateRight returns the whole value when nothing matches, so the last piece is cleared
    // here; otherwise repeated fetching would return it again and again.
    if (value.find(delimiter) == std::wstring::npos) {
        value.clear();
    } else {
        value = SeparateRight(value, delimiter);
    }
    return left;
}

std::wstring TextUtils::Fetch(std::wstring& value, const std::wstring& delimiter) {
    std::wstring left = TrimSP(FetchBin(value, delimiter));
    value = TrimSP(value);
    return left;
}

void TextUtils::SplitW(const std::wstring& text, const std::wstring& delimiters,
                       std::vector<std::wstring>& parts) {
    size_t start = 0;
    for (;;) {
        size_t at = text.find_first_of(delimiters, start);
        if (at == std::wstring::npos) {
            parts.push_back(text.substr(start));
            return;
        }
        parts.push_back(text.substr(start, at - start));
        // Skips a whole run of delimiters: "a,,b," gives "a" and "b", while a leading run gives
        // one empty part first.
        start = text.find_first_not_of(delimiters, at);
        if (start == std::wstring::npos) return;
    }
}

void TextUtils::StringSplit(const std::string& text, const std::string& delimiters,
                            std::vector<std::string>& parts) {
    // Empty text adds no part here, whereas SplitW adds one empty part for it.
    if (text.empty() || delimiters.empty()) return;
    size_t start = 0;
    for (;;) {
        size_t at = text.find_first_of(delimiters, start);
        if (at == std::string::npos) {
            parts.push_back(text.substr(start));
            return;
        }
        parts.push_back(text.substr(start, at - start));
        // Steps over one delimiter, so empty parts are kept: "a,,b," gives "a", "", "b", "". The
        // start may then equal the size, for which substr returns "".
        start = at + 1;
    }
}

void TextUtils::ParseCmdline(const std::wstring& commandLine, std::vector<std::wstring>& arguments) {
    // The first word follows the ordinary argument rules, since FirstWord defaults to Argument.
    std::vector<std::wstring> split = portable::SplitCommandLine(commandLine);
    arguments.insert(arguments.end(), split.begin(), split.end());
}

std::wstring TextUtils::ToUpper(const std::wstring& text) {
    std::wstring upper = text;
    for (wchar_t& c : upper) {
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    return upper;
}

std::string TextUtils::DesensitizationForLog(const std::string& text) { return Mask(text); }
std::wstring TextUtils::DesensitizationForLog(const std::wstring& text) { return Mask(text); }

}  // namespace VxTolvar
