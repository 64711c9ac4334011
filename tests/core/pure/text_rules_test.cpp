/*
 * Checks the dotted-address and digits-only rules on narrow and wide strings. Generated address
 * parts are compared with the regular expression, while whole addresses and numbers have fixed
 * expected results.
 */
#include "core/pure/text_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "ip_by_regex.h"

namespace VxTolvar {
namespace portable {
namespace {

using tolvar_oracle::IpByRegex;

TEST(IpRule, AgreesWithTheRegularExpressionOnEveryPartForm) {
    // Every part of up to three characters from a small alphabet, in the first and the
    // other positions.
    const std::string alphabet = "0125 9a";
    // The empty part covers a missing number; with seven characters the loops bring the list to 1
    // + 7 + 49 + 343 = 400 parts.
    std::vector<std::string> parts = {""};
    for (char a : alphabet) {
        parts.push_back(std::string(1, a));
        for (char b : alphabet) {
            parts.push_back(std::string{a, b});
            for (char c : alphabet) parts.push_back(std::string{a, b, c});
        }
    }
    // The loops cannot make these two: 6 is not in the alphabet, and 1000 has four characters.
    parts.push_back("256");
    parts.push_back("1000");
    for (const std::string& part : parts) {
        // The first position has a stricter pattern, so it is tried apart from the last: 0 fails
        // in front but passes at the end.
        std::string first = part + ".1.1.1";
        std::string last = "1.1.1." + part;
        EXPECT_EQ(IsIpLegal(first), IpByRegex(first)) << first;
        EXPECT_EQ(IsIpLegal(last), IpByRegex(last)) << last;
    }
}

TEST(IpRule, Shapes) {
    struct Case { const char* text; bool legal; };
    // After the first part, one or two zeros may precede a single digit, so 007 and 00 pass, while
    // 099 and 010 fail.
    const Case cases[] = {
        {"192.168.1.1", true},  {"1.0.0.0", true},     {"255.255.255.255", true},
        {"10.007.00.0", true},  {"0.1.1.1", false},    {"01.1.1.1", false},
        {"1.1.1", false},       {"1.1.1.1.", false},   {"1.1.1.1.1", false},
        {".1.1.1", false},      {"1..1.1", false},     {"", false},
        {" 1.1.1.1", false},    {"1.1.1.1 ", false},   {"1.1.1.256", false},
        {"1.1.1.099", false},   {"1.1.1.010", false},  {"+1.1.1.1", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsIpLegal(std::string(c.text)), c.legal) << c.text;
        std::wstring wide(c.text, c.text + std::char_traits<char>::length(c.text));
        EXPECT_EQ(IsIpLegal(wide), c.legal) << c.text;
    }
}

TEST(IpRule, EmbeddedNulAndWideCharactersFail) {
    // The explicit length 8 keeps the NUL as a character after the seven visible ones; without it
    // the text would be a legal address.
    EXPECT_FALSE(IsIpLegal(std::string("1.1.1.1\0", 8)));
    EXPECT_FALSE(IsIpLegal(std::wstring(L"1.1.1.1\0", 8)));
    EXPECT_FALSE(IsIpLegal(std::wstring(L"1.1.1.\x0661")));  // an Arabic-Indic digit one
    EXPECT_FALSE(IsIpLegal(std::wstring(L"1.1.1.\xFF11")));  // a full-width one
}

TEST(NumberRule, DigitsOnly) {
    EXPECT_TRUE(IsNumber(std::string("0123456789")));
    EXPECT_TRUE(IsNumber(std::wstring(L"7")));
    EXPECT_FALSE(IsNumber(std::string("")));
    EXPECT_FALSE(IsNumber(std::string("-1")));
    EXPECT_FALSE(IsNumber(std::string("1 ")));
    // The literal is split so that the 2 is not read as part of the octal escape.
    EXPECT_FALSE(IsNumber(std::string("1\0" "2", 3)));
    EXPECT_FALSE(IsNumber(std::wstring(L"\xFF11")));
}

}  // namespace
}  // namespace portable
}  // namespace VxTolvar
