/*
 * Checks the cleaning of vendor version texts and the search for a code made of C and three
 * digits.
 */
#include "sysinfo/pure/environment_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace VxTolvar {
namespace portable {
namespace {

TEST(CleanOemVersion, ControlCharactersSpacesAndTheSuffix) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"9.1.0.120_SP1\r\n", "9.1.0.120"},
        {"  V1.2 \t3  ", "V1.2 3"},  // a tab is a control character; inner spaces stay
        {std::string("A\0B", 3), "AB"},
        {"_leading", ""},
        {"a_b_c", "a"},
        {"\x7F" "x\x1F", "x"},
        {"Caf\xE9", "Caf\xE9"},  // bytes above 0x7F are kept
        {"   ", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CleanOemVersion(c.in), c.out) << c.in;
}

TEST(CVersionCode, ExactCodesAndTheFirstOneInAText) {
    EXPECT_TRUE(IsCVersionCode("C233"));
    for (const char* text : {"C23", "C2333", "c233", "C23A", " C233", "", "D233"}) EXPECT_FALSE(IsCVersionCode(text)) << text;
    // In "C12 C345 C678" the first C has just two digits, so the search goes on to C345. One
    // literal is split because a hex escape would swallow the digit after it.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"9.1.0.120(C233E3R1P1)", "C233"},
        {"C12 C345 C678", "C345"},
        {"  C001  ", "C001"},
        {"xC99", ""},
        {"C99", ""},
        {"ABCDEFC123", "C123"},
        {"C12\xB3" "4", ""},  // a non-ASCII byte is no digit
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FindCVersionCode(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace portable
}  // namespace VxTolvar
