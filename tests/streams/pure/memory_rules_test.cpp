/*
 * Checks the arithmetic and byte rules of a growable memory buffer: rounding a capacity, growing
 * it, finding where a write ends, comparing content with text and viewing bytes as UTF-16. The
 * functions take plain values, so no stream has to be built. A result of -1 from the size
 * functions means the request is refused.
 */
#include "streams/pure/memory_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace VxTolvar {
namespace portable {
namespace {

TEST(MemoryRules, CapacityRequestsRoundToTheStepUnlessTheyEqualTheSize) {
    struct Case {
        long long requested, size, expected;
    };
    // The step is 8192, so 20000 becomes 3 * 8192 = 24576. The largest 64-bit value cannot be
    // rounded up without overflow and gives -1, as a negative request does.
    const Case cases[] = {
        {1, 0, 8192},    {8192, 0, 8192},     {8193, 0, 16384}, {100, 100, 100},
        {0, 50, 0},      {20000, 100, 24576}, {-1, 0, -1},      {0x7FFFFFFFFFFFFFFFLL, 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RequestedCapacity(c.requested, c.size), c.expected) << c.requested << " size " << c.size;
    }
}

TEST(MemoryRules, GrowthAtLeastDoublesSoPiecewiseWritingStaysLinear) {
    EXPECT_EQ(GrowthCapacity(1, 0), 8192);
    EXPECT_EQ(GrowthCapacity(8193, 8192), 16384);
    EXPECT_EQ(GrowthCapacity(16385, 16384), 32768);
    EXPECT_EQ(GrowthCapacity(100000, 16384), 106496);  // a big jump: rounded, not doubled
    // Number of growths for 256 MiB written in 4 KiB pieces: logarithmic, not 32768.
    long long capacity = 0;
    int growths = 0;
    for (long long end = 4096; end <= (256LL << 20); end += 4096) {
        if (end > capacity) {
            capacity = GrowthCapacity(end, capacity);
            ++growths;
        }
    }
    // Doubling from 8192 (2^13) to 256 MiB (2^28) passes through 16 capacities, so the limit
    // leaves no room for an extra growth.
    EXPECT_LE(growths, 16);
    EXPECT_EQ(GrowthCapacity(-5, 0), -1);
}

TEST(MemoryRules, WriteEndIsRefusedWhenItWouldWrapAt4GiB) {
    EXPECT_EQ(WriteEnd(0, 1), 1);
    EXPECT_EQ(WriteEnd(0xFFFFFFFELL, 1), 0xFFFFFFFFLL);
    EXPECT_EQ(WriteEnd(0xFFFFFFFFLL, 1), -1);  // mod 2^32 this would be offset 0
    EXPECT_EQ(WriteEnd(0x100000000LL, 5), -1);
    // 1 + 0xFFFFFFFF is exactly 2^32, one past the largest end accepted.
    EXPECT_EQ(WriteEnd(1, 0xFFFFFFFFu), -1);
    EXPECT_EQ(WriteEnd(-1, 4), -1);
    EXPECT_EQ(WriteEnd(10, 0), -1);
}

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

TEST(MemoryRules, CompareIsMemcmpOfBothSidesWithTheirTerminator) {
    struct Case {
        std::string content;
        std::string text;
        bool ignoreCase;
        int sign;
    };
    // "ab" sorts before "abc" because its terminator meets 'c'. '[' and '{' differ by 0x20, just
    // as letter cases do, so folding by that bit alone would wrongly match them.
    const Case cases[] = {
        {"abc", "abc", false, 0},
        {"abd", "abc", false, 1},
        {"ab", "abc", false, -1},
        {"abc", "ab", false, 1},
        {"abc", "ABC", false, 1},
        {"abc", "ABC", true, 0},
        {"a[", "A{", true, -1},  // only letters fold
        {std::string("a\0b", 3), "a", false, 1},  // embedded NUL: equal up to "a\0", content longer
        {"\xff", "a", false, 1},                  // bytes compare unsigned
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sign(CompareContent(c.content.data(), c.content.size(), c.text.c_str(), c.text.size(),
                                      c.ignoreCase)),
                  c.sign)
            << c.content << " vs " << c.text;
    }
}

TEST(MemoryRules, Utf16ViewTakesAnOddLastByteWithAZeroHighByte) {
    EXPECT_EQ(BytesAsUtf16LE<char16_t>("a\0b", 3), u"ab");
    EXPECT_EQ(BytesAsUtf16LE<char16_t>("\x3d\xd8\x00\xde", 4), u"\U0001F600");
    // Sign extension of the byte would give 0xFFE9 here.
    EXPECT_EQ(BytesAsUtf16LE<char16_t>("\xe9", 1), u"\u00e9");
    EXPECT_TRUE(BytesAsUtf16LE<char16_t>("", 0).empty());
}

}  // namespace
}  // namespace portable
}  // namespace VxTolvar
