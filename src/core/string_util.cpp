/*
 * Gives narrow and wide strings a common set of small helpers. Conversions go to TextUtils and the
 * digit and address checks to the portable rules, while case changes and prefix tests are
 * templates here, written once for both character types. The wide UpperCase comes from
 * TextUtils::ToUpper, which applies the same a-z rule as ChangeCase, so the two must change
 * together.
 */
#include "tolvar/core/string_util.h"

#include "core/log.h"
#include "core/pure/text_rules.h"
#include "tolvar/core/text_utils.h"

namespace VxTolvar {

char* StringUtil::WcharToChar(const wchar_t* text) { return TextUtils::WcharToChar(text); }
std::wstring StringUtil::UTF8ToUnicode(const std::string& text) { return TextUtils::UTF8ToUnicode(text); }
std::string StringUtil::UnicodeToUTF8(const std::wstring& text) { return TextUtils::UnicodeToUTF8(text); }

namespace {

template <typename String>
String ChangeCase(String text, bool upper) {
    // Shifts ASCII letters alone, whatever the locale: 'q' is 113 - 97 + 65 = 81, 'Q'. Bytes of
    // multi-byte UTF-8 characters lie outside both ranges and stay as they are.
    for (auto& c : text) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<typename String::value_type>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<typename String::value_type>(c - 'A' + 'a');
    }
    return text;
}

template <typename String>
bool Starts(const String& text, const String& prefix) {
    // Case counts, and an empty prefix matches every text.
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

bool StringUtil::IsNumber(const std::string& text) { return portable::IsNumber(text); }
bool StringUtil::IsNumberW(const std::wstring& text) { return portable::IsNumber(text); }

// The case changes copy the text: out of memory, they give "" and one log line.
std::string StringUtil::UpperCase(const std::string& text) {
    // ChangeCase takes its text by value, so the copy is made inside the lambda, where Guarded can
    // catch a failed allocation.
    return Guarded("VxTolvar::StringUtil::UpperCase", std::string(), [&] { return ChangeCase(text, true); });
}
std::string StringUtil::LowerCase(const std::string& text) {
    return Guarded("VxTolvar::StringUtil::LowerCase", std::string(), [&] { return ChangeCase(text, false); });
}
std::wstring StringUtil::LowerCase(const std::wstring& text) {
    return Guarded("VxTolvar::StringUtil::LowerCase", std::wstring(), [&] { return ChangeCase(text, false); });
}
std::wstring StringUtil::UpperCase(const std::wstring& text) { return TextUtils::ToUpper(text); }

bool StringUtil::IsIpLegal(const std::string& text) { return portable::IsIpLegal(text); }
bool StringUtil::IsIpLegal(const std::wstring& text) { return portable::IsIpLegal(text); }

bool StringUtil::StartWith(const std::string& text, const std::string& prefix) { return Starts(text, prefix); }
bool StringUtil::StartWith(const std::wstring& text, const std::wstring& prefix) { return Starts(text, prefix); }

}  // namespace VxTolvar
