/*
 * Checks the conversion of Windows file times to Unix milliseconds and the splitting of
 * NUL-separated lists, mostly at the edges of their input.
 */
#include "sysinfo/pure/device_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace VxTolvar {
namespace portable {
namespace {

// A file time counts units of 100 ns, so 10000 make a millisecond and 9999 round down to 0.
// Earlier times give 0 instead of a huge unsigned number.
TEST(FileTimeToUnixMilliseconds, NeverWrapsBefore1970) {
    EXPECT_EQ(FileTimeToUnixMilliseconds(kFileTimeOf1970), 0u);
    EXPECT_EQ(FileTimeToUnixMilliseconds(kFileTimeOf1970 + 10000), 1u);
    EXPECT_EQ(FileTimeToUnixMilliseconds(kFileTimeOf1970 + 9999), 0u);
    EXPECT_EQ(FileTimeToUnixMilliseconds(kFileTimeOf1970 - 1), 0u);
    EXPECT_EQ(FileTimeToUnixMilliseconds(0), 0u);
    EXPECT_EQ(FileTimeToUnixMilliseconds(~0ull), (~0ull - kFileTimeOf1970) / 10000);
}

TEST(StringLists, NonEmptyStringsAndTheListUpToItsEnd) {
    // The explicit length is needed, as the constructor would otherwise stop at the first NUL.
    const std::u16string list(u"a\0\0bc\0d", 7);  // the last string without its NUL
    EXPECT_EQ(NonEmptyStrings(list.data(), list.size()), (std::vector<std::u16string>{u"a", u"bc", u"d"}));
    EXPECT_EQ(ListUpToEmpty(list.data(), list.size()), (std::vector<std::u16string>{u"a"}));
    const std::u16string two(u"x\0yz\0\0q", 7);
    EXPECT_EQ(ListUpToEmpty(two.data(), two.size()), (std::vector<std::u16string>{u"x", u"yz"}));
    // Three characters end inside "yz", so the cut "y" still counts as a string.
    EXPECT_EQ(ListUpToEmpty(two.data(), 3), (std::vector<std::u16string>{u"x", u"y"}));
    // An empty first string is still the first id.
    const std::u16string empty(u"\0\0", 2);
    EXPECT_EQ(ListUpToEmpty(empty.data(), empty.size()), (std::vector<std::u16string>{u""}));
    EXPECT_TRUE(NonEmptyStrings(empty.data(), empty.size()).empty());
    EXPECT_TRUE(NonEmptyStrings<char16_t>(nullptr, 5).empty());
}

}  // namespace
}  // namespace portable
}  // namespace VxTolvar
