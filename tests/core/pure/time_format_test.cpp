#include "core/pure/time_format.h"

#include <gtest/gtest.h>

#include <string>

namespace VxTolvar {
namespace portable {
namespace {

struct Case {
    const char* format;
    bool print;  // accepted as a printf format
    bool scan;   // accepted as a scanf format
};

TEST(TimeFormatRule, AcceptsOnlyDecimalIntFieldsAndLiterals) {
    const Case cases[] = {
        // the shapes the callers use
        {"%04d-%02d-%02d %02d:%02d:%02d", true, true},  // scanf reads "04" as the width 4
        {"%d-%d-%d %d:%d:%d", true, true},
        {"%4d%2d%2d", true, true},
        {"%d/%02d/%02d", true, true},
        {"%4d%02d%02d%02d%02d%02d", true, true},
        {"", true, true},
        {"no fields at all", true, true},
        {"100%% done %d", true, true},
        {"%i", true, true},
        {"%-5d|%+d|% d", true, false},  // flags are printf's only
        {"%63d", true, true},
        // conversions that read or write something other than an int
        {"%s", false, false},
        {"%n", false, false},
        {"%d%n", false, false},
        {"%p", false, false},
        {"%c", false, false},
        {"%x", false, false},
        {"%u", false, false},
        {"%f", false, false},
        {"%[0-9]", false, false},
        {"%S", false, false},
        // length modifiers, precision, widths from the arguments, positions
        {"%ld", false, false},
        {"%lld", false, false},
        {"%hd", false, false},
        {"%I64d", false, false},
        {"%.3d", false, false},
        {"%*d", false, false},
        {"%1$d", false, false},
        {"%#d", false, false},
        // a lone percent sign, at the end or before a space
        {"%", false, false},
        {"%d%", false, false},
        {"% ", false, false},
        // too wide, too many
        {"%64d", false, false},
        {"%100d", false, false},
        {"%99999999999999999999d", false, false},
        {"%0d", true, false},  // a flag for printf, a width of 0 for scanf
        {"%d%d%d%d%d%d", true, true},
        {"%d%d%d%d%d%d%d", false, false},
        {"%d%%%d%%%d%%%d%%%d%%%d%%", true, true},
        {"%d%d%d%d%d%d%%%d", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSafeTimeFormat(c.format, TimeFormatUse::Print), c.print) << "print: " << c.format;
        EXPECT_EQ(IsSafeTimeFormat(c.format, TimeFormatUse::Scan), c.scan) << "scan: " << c.format;
    }
}

TEST(TimeFormatRule, NullAndEmbeddedNul) {
    EXPECT_FALSE(IsSafeTimeFormat(nullptr, TimeFormatUse::Print));
    EXPECT_FALSE(IsSafeTimeFormat(nullptr, TimeFormatUse::Scan));
    // The C functions stop at the first NUL, and so does the rule: what follows is never read.
    const std::string withNul("%d\0%s", 5);
    EXPECT_TRUE(IsSafeTimeFormat(withNul.c_str(), TimeFormatUse::Print));
}

// Every width up to the bound is accepted, and the first beyond it is not.
TEST(TimeFormatRule, WidthBound) {
    for (int width = 1; width <= kMaxTimeFieldWidth + 1; ++width) {
        std::string format = "%" + std::to_string(width) + "d";
        EXPECT_EQ(IsSafeTimeFormat(format.c_str(), TimeFormatUse::Print), width <= kMaxTimeFieldWidth) << format;
        EXPECT_EQ(IsSafeTimeFormat(format.c_str(), TimeFormatUse::Scan), width <= kMaxTimeFieldWidth) << format;
    }
}

}  // namespace
}  // namespace portable
}  // namespace VxTolvar
