/*
 * Decides from the text alone whether an address may be opened, and turns an accepted one into
 * quoted parameter text. QuotedUrlParameter does not check what it is given, so IsWebAddress has
 * to approve the address first.
 */
#include "endpoints/pure/url_rules.h"

namespace VxTolvar {
namespace portable {

namespace {

wchar_t LowerAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// True when `text` starts with `prefix` (lower-case ASCII), ignoring ASCII case.
bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
    size_t i = 0;
    for (; prefix[i] != L'\0'; ++i) {
        if (i >= text.size() || LowerAscii(text[i]) != prefix[i]) return false;
    }
    return true;
}

bool IsControl(wchar_t c) {
    const unsigned long u = static_cast<unsigned long>(c);
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

}  // namespace

bool IsWebAddress(const std::wstring& url) {
    size_t rest;
    if (StartsWithNoCase(url, L"https://")) {
        rest = 8;
    } else if (StartsWithNoCase(url, L"http://")) {
        rest = 7;
    } else {
        return false;
    }
    for (wchar_t c : url) {
        if (IsControl(c)) return false;
    }
    // The host part runs to the first '/', '?' or '#'; "http:///x" and "http://\\host" have none.
    const size_t end = url.find_first_of(L"/?#", rest);
    const size_t hostLength = (end == std::wstring::npos ? url.size() : end) - rest;
    return hostLength > 0 && url[rest] != L'\\';
}

std::wstring QuotedUrlParameter(const std::wstring& url) {
    size_t keep = url.size();
    while (keep > 0 && url[keep - 1] == L'\\') --keep;
    std::wstring parameter = L" \"";
    for (size_t i = 0; i < keep; ++i) {
        if (url[i] == L'"') {
            parameter += L"%22";
        } else {
            parameter += url[i];
        }
    }
    for (size_t i = keep; i < url.size(); ++i) parameter += L"%5C";
    parameter += L'"';
    return parameter;
}

}  // namespace portable
}  // namespace VxTolvar
