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
        // other conversions of an int: as safe as %d
        {"%x", true, true},
        {"%X", true, true},
        {"%u", true, true},
        {"%o", true, true},
        {"%#x", true, false},
        {"%08X", true, true},
        {"%ld", true, true},  // long is 32-bit on Windows
        {"%hd", true, true},
        {"%.3d", true, false},
        {"%5.2d", true, false},
        {"%.d", true, false},
        {"%c", true, false},  // the scanned form needs a size argument
        {"%*d%d", false, true},  // scanned and dropped: no field behind it
        {"%*d%*d%d%d%d%d%d%d", false, true},
        // conversions that read or write something other than an int
        {"%s", false, false},
        {"%n", false, false},
        {"%d%n", false, false},
        {"%p", false, false},
        {"%f", false, false},
        {"%[0-9]", false, false},
        {"%S", false, false},
        {"%lc", false, false},
        {"%.2c", false, false},
        // 8-byte lengths, widths from the arguments, positions, "#" on a decimal
        {"%lld", false, false},
        {"%hhd", false, false},
        {"%I64d", false, false},
        {"%jd", false, false},
        {"%zd", false, false},
        {"%*d", false, true},  // printf would take its width from a field; scanf drops it
        {"%1$d", false, false},
        {"%#d", false, false},
        {"%.64d", false, false},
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
