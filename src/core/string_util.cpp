#include "tolvar/core/string_util.h"

#include <regex>

#include "tolvar/core/text_utils.h"

namespace VxTolvar {

char* StringUtil::WcharToChar(const wchar_t* text) { return TextUtils::WcharToChar(text); }
std::wstring StringUtil::UTF8ToUnicode(const std::string& text) { return TextUtils::UTF8ToUnicode(text); }
std::string StringUtil::UnicodeToUTF8(const std::wstring& text) { return TextUtils::UnicodeToUTF8(text); }

namespace {

template <typename String>
bool AllDigits(const String& text) {
    if (text.empty()) return false;
    for (auto c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

template <typename String>
String ChangeCase(String text, bool upper) {
    for (auto& c : text) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<typename String::value_type>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<typename String::value_type>(c - 'A' + 'a');
    }
    return text;
}

#define TOLVAR_IP_FIRST "(1\\d{2}|2[0-4]\\d|25[0-5]|[1-9]\\d|[1-9])\\."
#define TOLVAR_IP_OTHER "(00?\\d|1\\d{2}|2[0-4]\\d|25[0-5]|[1-9]\\d|\\d)"
const char kIpPattern[] = "^" TOLVAR_IP_FIRST TOLVAR_IP_OTHER "\\." TOLVAR_IP_OTHER "\\." TOLVAR_IP_OTHER "$";
#undef TOLVAR_IP_FIRST
#undef TOLVAR_IP_OTHER

template <typename String>
bool Starts(const String& text, const String& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

bool StringUtil::IsNumber(const std::string& text) { return AllDigits(text); }
bool StringUtil::IsNumberW(const std::wstring& text) { return AllDigits(text); }

std::string StringUtil::UpperCase(const std::string& text) { return ChangeCase(text, true); }
std::string StringUtil::LowerCase(const std::string& text) { return ChangeCase(text, false); }
std::wstring StringUtil::LowerCase(const std::wstring& text) { return ChangeCase(text, false); }
std::wstring StringUtil::UpperCase(const std::wstring& text) { return TextUtils::ToUpper(text); }

bool StringUtil::IsIpLegal(const std::string& text) {
    try {
        static const std::regex pattern(kIpPattern, std::regex::ECMAScript);
        return std::regex_match(text, pattern);
    } catch (...) {
        return false;
    }
}

bool StringUtil::IsIpLegal(const std::wstring& text) {
    // The pattern is plain ASCII, so any other character already fails it.
    std::string narrow;
    narrow.reserve(text.size());
    for (wchar_t c : text) {
        if (c == 0 || c > 0x7F) return false;
        narrow += static_cast<char>(c);
    }
    return IsIpLegal(narrow);
}

bool StringUtil::StartWith(const std::string& text, const std::string& prefix) { return Starts(text, prefix); }
bool StringUtil::StartWith(const std::wstring& text, const std::wstring& prefix) { return Starts(text, prefix); }

}  // namespace VxTolvar
