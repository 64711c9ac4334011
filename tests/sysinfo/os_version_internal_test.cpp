#include <gtest/gtest.h>

#include <string>

#include "sysinfo/os_version_internal.h"

namespace {

namespace d = VxTolvar::os_version_detail;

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
        EXPECT_EQ(d::NameFor(c.major, c.minor, c.workstation, c.amd64, c.serverR2, L"fallback"), c.name)
            << c.major << "." << c.minor << " workstation " << c.workstation << " amd64 " << c.amd64 << " R2 "
            << c.serverR2;
    }
}

TEST(OSVersionChecks, ThreeLevels) {
    struct Case {
        int haveMajor, haveMinor, haveSp, levels, major, minor, sp;
        bool expected;
    } cases[] = {
        {6, 1, 0, 3, 6, 1, 1, false},  // Windows 7 without a service pack
        {6, 2, 0, 3, 6, 1, 1, true},   // Windows 8: the greater minor decides
        {6, 1, 1, 3, 6, 1, 1, true},
        {6, 1, 0, 3, 5, 9, 9, true},
        {6, 1, 5, 3, 7, 0, 0, false},
        {6, 1, 5, 2, 6, 1, 9, true},   // two levels ignore the service pack
        {6, 1, 5, 2, 6, 2, 0, false},
        {6, 9, 0, 1, 6, 99, 99, true}, // one level: the major alone
        {5, 9, 9, 1, 6, 0, 0, false},
        {10, 0, 0, 3, 6, 2, 5, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(d::AtLeast(c.haveMajor, c.haveMinor, c.haveSp, c.levels, c.major, c.minor, c.sp), c.expected)
            << c.haveMajor << "." << c.haveMinor << " sp" << c.haveSp << " >= " << c.major << "." << c.minor
            << " sp" << c.sp << " (" << c.levels << " levels)";
    }
}

TEST(OSVersionBuild, KeepsABuildThatAgreesWithTheWorkstationVersion) {
    // final 10.0; GetVersionExW's view; kernel32.dll's view.
    EXPECT_EQ(d::ChooseBuild(10, 0, 10, 0, 19045, true, 10, 0, 19041), 19045);  // manifested program
    EXPECT_EQ(d::ChooseBuild(10, 0, 6, 2, 9200, true, 10, 0, 19041), 19041);    // shimmed to 6.2
    EXPECT_EQ(d::ChooseBuild(10, 0, 6, 2, 9200, false, 0, 0, 0), 0);            // nothing agrees
    EXPECT_EQ(d::ChooseBuild(10, 0, 6, 2, 9200, true, 6, 3, 9600), 0);
    EXPECT_EQ(d::ChooseBuild(6, 0, 6, 0, 6002, true, 10, 0, 18362), 6002);
}

TEST(OSVersionBuild, Kernel32ProductVersion) {
    d::FileVersionNumbers v = d::Kernel32ProductVersion();
    ASSERT_TRUE(v.read);
    EXPECT_GE(v.major, 6);
    EXPECT_GT(v.build, 0);
}

}  // namespace
