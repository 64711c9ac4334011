#include "tolvar/core/text_utils.h"

#include <windows.h>

#include <new>

#include "core/log.h"
#include "core/pure/command_line.h"
#include "core/text_convert.h"

namespace VxTolvar {

char* TextUtils::WcharToChar(const wchar_t* text) { return text_convert::NewNarrowCopy(text, CP_ACP); }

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

// Every operation that builds a text returns its empty result when memory runs out (one log
// line), and leaves the caller's in-out arguments as they were.
std::string TextUtils::TrimSPLeft(const std::string& text) {
    return Guarded("VxTolvar::TextUtils::TrimSPLeft", std::string(), [&] { return TrimLeft(text); });
}
std::string TextUtils::TrimSPRight(const std::string& text) {
    return Guarded("VxTolvar::TextUtils::TrimSPRight", std::string(), [&] { return TrimRight(text); });
}
std::string TextUtils::TrimSP(const std::string& text) {
    return Guarded("VxTolvar::TextUtils::TrimSP", std::string(), [&] { return TrimRight(TrimLeft(text)); });
}
std::wstring TextUtils::TrimSPLeft(const std::wstring& text) {
    return Guarded("VxTolvar::TextUtils::TrimSPLeft", std::wstring(), [&] { return TrimLeft(text); });
}
std::wstring TextUtils::TrimSPRight(const std::wstring& text) {
    return Guarded("VxTolvar::TextUtils::TrimSPRight", std::wstring(), [&] { return TrimRight(text); });
}
std::wstring TextUtils::TrimSP(const std::wstring& text) {
    return Guarded("VxTolvar::TextUtils::TrimSP", std::wstring(), [&] { return TrimRight(TrimLeft(text)); });
}

namespace {

std::wstring Left(const std::wstring& value, const std::wstring& delimiter) {
    size_t at = value.find(delimiter);
    return at == std::wstring::npos ? value : value.substr(0, at);
}

std::wstring Right(const std::wstring& value, const std::wstring& delimiter) {
    size_t at = value.find(delimiter);
    return at == std::wstring::npos ? value : value.substr(at + delimiter.size());
}

}  // namespace

std::wstring TextUtils::SeparateLeft(const std::wstring& value, const std::wstring& delimiter) {
    return Guarded("VxTolvar::TextUtils::SeparateLeft", std::wstring(), [&] { return Left(value, delimiter); });
}

std::wstring TextUtils::SeparateRight(const std::wstring& value, const std::wstring& delimiter) {
    return Guarded("VxTolvar::TextUtils::SeparateRight", std::wstring(), [&] { return Right(value, delimiter); });
}

std::wstring TextUtils::FetchBin(std::wstring& value, const std::wstring& delimiter) {
    return Guarded("VxTolvar::TextUtils::FetchBin", std::wstring(), [&] {
        std::wstring left = Left(value, delimiter);
        std::wstring rest = value.find(delimiter) == std::wstring::npos ? std::wstring() : Right(value, delimiter);
        value.swap(rest);  // only once both parts exist
        return left;
    });
}

std::wstring TextUtils::Fetch(std::wstring& value, const std::wstring& delimiter) {
    return Guarded("VxTolvar::TextUtils::Fetch", std::wstring(), [&] {
        std::wstring left = TrimRight(TrimLeft(Left(value, delimiter)));
        std::wstring rest =
            value.find(delimiter) == std::wstring::npos ? std::wstring() : TrimRight(TrimLeft(Right(value, delimiter)));
        value.swap(rest);
        return left;
    });
}

void TextUtils::SplitW(const std::wstring& text, const std::wstring& delimiters,
                       std::vector<std::wstring>& parts) {
    const size_t before = parts.size();
    const bool split = Guarded("VxTolvar::TextUtils::SplitW", false, [&] {
        size_t start = 0;
        for (;;) {
            size_t at = text.find_first_of(delimiters, start);
            if (at == std::wstring::npos) {
                parts.push_back(text.substr(start));
                return true;
            }
            parts.push_back(text.substr(start, at - start));
            start = text.find_first_not_of(delimiters, at);
            if (start == std::wstring::npos) return true;
        }
    });
    if (!split) parts.resize(before);  // none of a half-done split
}

void TextUtils::StringSplit(const std::string& text, const std::string& delimiters,
                            std::vector<std::string>& parts) {
    if (text.empty() || delimiters.empty()) return;
    const size_t before = parts.size();
    const bool split = Guarded("VxTolvar::TextUtils::StringSplit", false, [&] {
        size_t start = 0;
        for (;;) {
            size_t at = text.find_first_of(delimiters, start);
            if (at == std::string::npos) {
                parts.push_back(text.substr(start));
                return true;
            }
            parts.push_back(text.substr(start, at - start));
            start = at + 1;
        }
    });
    if (!split) parts.resize(before);
}

void TextUtils::ParseCmdline(const std::wstring& commandLine, std::vector<std::wstring>& arguments) {
    // The first word follows the ordinary argument rules, since FirstWord defaults to Argument.
    std::vector<std::wstring> split = portable::SplitCommandLine(commandLine);
    arguments.insert(arguments.end(), split.begin(), split.end());
}

std::wstring TextUtils::ToUpper(const std::wstring& text) {
    return Guarded("VxTolvar::TextUtils::ToUpper", std::wstring(), [&] {
        std::wstring upper = text;
        for (wchar_t& c : upper) {
            if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
        }
        return upper;
    });
}

std::string TextUtils::DesensitizationForLog(const std::string& text) {
    return Guarded("VxTolvar::TextUtils::DesensitizationForLog", std::string(), [&] { return Mask(text); });
}
std::wstring TextUtils::DesensitizationForLog(const std::wstring& text) {
    return Guarded("VxTolvar::TextUtils::DesensitizationForLog", std::wstring(), [&] { return Mask(text); });
}

}  // namespace VxTolvar
