/*
 * Checks three decisions about a Windows version: which product name it gets, whether it reaches a
 * wanted version, and which of two build numbers to believe. Each test runs a table of inputs and
 * expected results through one function. The readings are passed in as plain values, so versions
 * other than the running one can be tried.
 */
#include "sysinfo/pure/os_version_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace VxTolvar {
namespace portable {
namespace {

// At 5.2 the XP name needs a workstation that is also amd64; other combinations get a server name,
// and the R2 flag picks between the two. From 6.0 to 6.3 the workstation flag alone chooses. A
// version outside the table, 10.0 included, returns the fallback text.
TEST(OSVersionNames, EveryRowAndColumn) {
    struct Case {
        int major, minor;
        bool workstation, amd64, serverR2;
        const wchar_t* name;
    } cases[] = {
        {5, 0, true, false, false, L"Windows 2000"},
        {5, 0, false, false, false, L"Windows 2000"},
        {5, 1, true, false, false, L"Windows XP"},
        {5, 1, false, true, false, L"Windows XP"},
        {5, 2, true, true, false, L"Windows XP"},
        {5, 2, true, false, false, L"Windows Server 2003"},  // a 32-bit workstation: the server column
        {5, 2, true, false, true, L"Windows Server 2003 R2"},
        {5, 2, false, true, false, L"Windows Server 2003"},
        {5, 2, false, true, true, L"Windows Server 2003 R2"},
        {6, 0, true, true, false, L"Windows Vista"},
        {6, 0, false, true, false, L"Windows Server 2008"},
        {6, 1, true, true, false, L"Windows 7"},
        {6, 1, false, true, false, L"Windows Server 2008 R2"},
        {6, 2, true, true, false, L"Windows 8"},
        {6, 2, false, true, false, L"Windows Server 2012"},
        {6, 3, true, true, false, L"Windows 8.1"},
        {6, 3, false, true, false, L"Windows Server 2012 R2"},
        {6, 4, true, true, false, L"Windows 10"},
        {6, 4, false, true, false, L"Windows 10"},
        {10, 0, true, true, false, L"fallback"},
        {6, 5, true, true, false, L"fallback"},
        {5, 3, false, true, true, L"fallback"},
        {4, 0, true, false, false, L"fallback"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NameFor(c.major, c.minor, c.workstation, c.amd64, c.serverR2, L"fallback"), c.name)
            << c.major << "." << c.minor << " workstation " << c.workstation << " amd64 " << c.amd64 << " R2 "
            << c.serverR2;
    }
}

TEST(OSVersionChecks, ThreeLevels) {
    struct Case {
        VersionLevels have;
        // How many leading parts are compared: 1 is the major, 2 adds the minor and 3 the service
        // pack.
        int levels;
        VersionLevels want;
        bool expected;
    } cases[] = {
        {{6, 1, 0}, 3, {6, 1, 1}, false},  // Windows 7 without a service pack
        {{6, 2, 0}, 3, {6, 1, 1}, true},   // Windows 8: the greater minor decides
        {{6, 1, 1}, 3, {6, 1, 1}, true},
        {{6, 1, 0}, 3, {5, 9, 9}, true},
        {{6, 1, 5}, 3, {7, 0, 0}, false},
        {{6, 1, 5}, 2, {6, 1, 9}, true},   // two levels ignore the service pack
        {{6, 1, 5}, 2, {6, 2, 0}, false},
        {{6, 9, 0}, 1, {6, 99, 99}, true}, // one level: the major alone
        {{5, 9, 9}, 1, {6, 0, 0}, false},
        {{10, 0, 0}, 3, {6, 2, 5}, true},
    };
    // The first part that differs decides, and a full tie counts as reached. With three levels
    // 6.1.0 reaches 5.9.9 because 6 exceeds 5, and with two levels 6.1.5 reaches 6.1.9 because the
    // parts compared are equal.
    for (const Case& c : cases) {
        EXPECT_EQ(AtLeast(c.have, c.want, c.levels), c.expected)
            << c.have.major << "." << c.have.minor << " sp" << c.have.servicePack << " >= " << c.want.major << "."
            << c.want.minor << " sp" << c.want.servicePack << " (" << c.levels << " levels)";
    }
}

TEST(OSVersionBuild, KeepsABuildThatAgreesWithTheWorkstationVersion) {
    struct Case {
        const char* what;
        // Holds the major and minor to match, then the GetVersionExW reading and the kernel32
        // reading, each with a flag telling whether it was read.
        BuildSources sources;
        int build;
    } cases[] = {
        {"a manifested program", {10, 0, {true, 10, 0, 19045}, {true, 10, 0, 19041}}, 19045},
        {"shimmed to 6.2", {10, 0, {true, 6, 2, 9200}, {true, 10, 0, 19041}}, 19041},
        {"kernel32 unreadable", {10, 0, {true, 6, 2, 9200}, {false, 0, 0, 0}}, 0},
        {"nothing agrees", {10, 0, {true, 6, 2, 9200}, {true, 6, 3, 9600}}, 0},
        {"GetVersionExW agrees", {6, 0, {true, 6, 0, 6002}, {true, 10, 0, 18362}}, 6002},
        {"GetVersionExW failed", {6, 0, {false, 6, 0, 6002}, {true, 6, 0, 6001}}, 6001},
        {"an unread kernel32 reading with matching numbers", {6, 1, {true, 6, 2, 9200}, {false, 6, 1, 7601}}, 0},
    };
    // The first reading wins when it agrees, hence 19045 over 19041. Shimmed to 6.2 it disagrees
    // with 10.0, and the build comes from kernel32. A reading whose flag is false does not count
    // even if its numbers match, and with no usable reading the build is 0.
    for (const Case& c : cases) EXPECT_EQ(ChooseBuild(c.sources), c.build) << c.what;
}

}  // namespace
}  // namespace portable
}  // namespace VxTolvar
