/*
 * Checks the two rules for handing a URL to another program: IsWebAddress decides which texts
 * count as web addresses, and QuotedUrlParameter turns a text into a quoted command line
 * parameter. Two tests compare the functions with tables of exact results, and a third builds URLs
 * from awkward pieces and checks only the shape of the parameter. The functions are called
 * separately here, so the quoting has to hold even for texts the first rule would refuse.
 */
#include "endpoints/pure/url_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace VxTolvar {
namespace portable {
namespace {

std::string Shown(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            out += "\\u{" + std::to_string(static_cast<unsigned long>(c)) + "}";
        }
    }
    return out;
}

// The scheme matches in either case and something must follow the "//" before any slash,
// backslash, "?" or "#". Spaces, quotes and later backslashes are accepted, since quoting deals
// with them.
TEST(WebAddressRule, OnlyAbsoluteHttpAndHttpsAddresses) {
    struct Case {
        std::wstring url;
        bool web;
    };
    // The entries with a NUL inside pass their length, because a plain literal would end at the
    // NUL: 18 characters, the NUL and ".exe" make 23.
    const Case cases[] = {
        {L"https://www.example.com/", true},
        {L"http://www.example.com", true},
        {L"HTTPS://WWW.EXAMPLE.COM/Path?q=1#top", true},
        {L"HtTp://a.example", true},
        {L"https://a.example:8443/x", true},
        {L"https://user@a.example/", true},
        {L"https://a.example/with space", true},
        {L"https://a.example/q?x=\"quoted\"", true},
        {L"https://a.example/dir\\", true},
        {L"https://b.example/Gr\u00fc\u00dfe/\u6771\u4eac", true},
        {L"https://[2001:db8::1]/", true},
        {L"https://a.example?q", true},
        // not web addresses
        {L"", false},
        {L"https://", false},
        {L"http://", false},
        {L"https:///etc/passwd", false},
        {L"https://?q", false},
        {L"https://#f", false},
        {L"https:\\\\a.example\\", false},
        {L"https://\\\\server\\share", false},
        {L"https:/a.example", false},
        {L"https:a.example", false},
        {L"httpss://a.example", false},
        {L"ftp://a.example/", false},
        {L"file:///C:/Windows/win.ini", false},
        {L"file://server/share", false},
        {L"javascript:alert(1)", false},
        {L"mailto:someone@example.com", false},
        {L"C:\\Windows\\System32\\calc.exe", false},
        {L"\\\\server\\share\\setup.exe", false},
        {L"calc", false},
        {L"notepad.exe", false},
        {L"www.example.com", false},
        {L" https://a.example/", false},
        {L"\"https://a.example/\"", false},
        // control characters anywhere
        {L"https://a.example/\n--flag", false},
        {L"https://a.example/\r", false},
        {L"https://a.example/\t", false},
        {L"https://a.example/\x7f", false},
        {L"https://a.example/\x85", false},
        {L"https://a.example/\x9f", false},
        {std::wstring(L"https://a.example/\0.exe", 23), false},
        {std::wstring(L"https://a.example\0", 18), false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsWebAddress(c.url), c.web) << Shown(c.url);
}

TEST(WebAddressRule, QuotedParameter) {
    struct Case {
        std::wstring url;
        std::wstring parameter;
    };
    // An existing %22 stays as it is, so percent signs are not encoded again.
    const Case cases[] = {
        {L"https://a.example/", L" \"https://a.example/\""},
        {L"", L" \"\""},
        {L"https://a.example/?q=\"x\"", L" \"https://a.example/?q=%22x%22\""},
        {L"\"", L" \"%22\""},
        {L"https://a.example/dir\\", L" \"https://a.example/dir%5C\""},
        {L"https://a.example/dir\\\\\\", L" \"https://a.example/dir%5C%5C%5C\""},
        {L"https://a.example/a\\b", L" \"https://a.example/a\\b\""},  // only the trailing ones matter
        {L"https://a.example/\"\\", L" \"https://a.example/%22%5C\""},
        {L"https://b.example/\u6771\u4eac", L" \"https://b.example/\u6771\u4eac\""},
        {L"https://a.example/%22", L" \"https://a.example/%22\""},
    };
    for (const Case& c : cases) EXPECT_EQ(QuotedUrlParameter(c.url), c.parameter) << Shown(c.url);
}

// The parameter always splits back into exactly one argument, the way the C run-time and
// CommandLineToArgvW split a command line: no quote or trailing backslash gets out.
TEST(WebAddressRule, ParameterIsAlwaysOneArgument) {
    // Three picks out of seven pieces give 343 endings, including mixed runs such as a backslash,
    // a quote and two more backslashes.
    const std::wstring pieces[] = {L"a", L"\"", L"\\", L"\\\"", L" ", L"\"\"", L"\\\\"};
    for (const std::wstring& a : pieces) {
        for (const std::wstring& b : pieces) {
            for (const std::wstring& c : pieces) {
                const std::wstring url = L"https://x.example/" + a + b + c;
                const std::wstring p = QuotedUrlParameter(url);
                ASSERT_EQ(p.substr(0, 2), L" \"");
                ASSERT_EQ(p.back(), L'"');
                // Drops three characters: the leading space and the two quotes.
                const std::wstring inner = p.substr(2, p.size() - 3);
                EXPECT_EQ(inner.find(L'"'), std::wstring::npos) << Shown(url);
                // A backslash here would escape the closing quote, and the argument would run on.
                EXPECT_NE(inner.back(), L'\\') << Shown(url);
            }
        }
    }
}

}  // namespace
}  // namespace portable
}  // namespace VxTolvar
