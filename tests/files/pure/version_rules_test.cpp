/*
 * Checks two ways to rank version texts. VersionNumber packs the components into one 32-bit
 * number, where different versions can collide; CompareVersions goes component by component and
 * keeps them apart.
 */
#include "files/pure/version_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace VxTolvar {
namespace portable {
namespace {

// The last component is added as it is; those before it weigh 1000, 100, 10, 1 and a tenth, cut to
// a whole number. "1.2.3" gives 1000 + 200 + 3, "1.2.3.4.15.6" gives 1234 + 1 + 6 = 1241.
TEST(VersionNumber, TheStoredNumberOfTheOlderComparison) {
    struct Case {
        const char* version;
        std::int32_t number;
    } cases[] = {
        {"1.2.3.4", 1234}, {"2.0.0.0", 2000}, {"1.10.0.0", 2000}, {"1.2", 1002},     {"1.2.3", 1203},
        {"1.2.3.4.5", 1239}, {"1.2.3.4.5.6", 1240}, {"1.2.3.4.15.6", 1241}, {"", 0},  {"abc", 0},
        {"7", 7},           {"1..2", 1002},   {" 3.x1.2", 3002}, {"-1.0", -1000},     {"0.0.0.9", 9},
        {"99999999999.0", static_cast<std::int32_t>(static_cast<std::uint32_t>(2147483647u) * 1000u)},
    };
    for (const Case& c : cases) EXPECT_EQ(VersionNumber(c.version), c.number) << c.version;
}

// Missing components and those without digits count as 0.
TEST(CompareVersions, ComponentByComponent) {
    struct Case {
        const char* first;
        const char* second;
        int result;
    } cases[] = {
        {"1.10.0.0", "2.0.0.0", -1},  // the single number calls these equal
        {"1.10", "1.9", 1},
        {"2.0", "1.10", 1},
        {"1.0.0.9", "1.0.1.0", -1},
        {"1.2", "1.2.0.0", 0},
        {"1.2.0.1", "1.2", 1},
        {"10.0.19041.1", "10.0.19041.1", 0},
        {"1.2.3.4.5", "1.2.3.4.6", -1},  // components past the fourth count too
        {"", "0", 0},
        {"a.b", "0.0", 0},
        {"3", "2.99", 1},
        {"99999999999", "2147483647", 0},  // saturates like atoi's range
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareVersions(c.first, c.second), c.result) << c.first << " vs " << c.second;
        // Swapping the two versions must exactly flip the sign.
        EXPECT_EQ(CompareVersions(c.second, c.first), -c.result) << c.second << " vs " << c.first;
    }
}

}  // namespace
}  // namespace portable
}  // namespace VxTolvar
