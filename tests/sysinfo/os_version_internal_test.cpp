/*
 * Checks that kernel32's product version can be read and is plausible; the exact numbers vary
 * between systems.
 */
#include <gtest/gtest.h>

#include "sysinfo/os_version_internal.h"

namespace {

TEST(OSVersionBuild, Kernel32ProductVersion) {
    VxTolvar::portable::VersionReading v = VxTolvar::os_version_detail::Kernel32ProductVersion();
    ASSERT_TRUE(v.read);
    EXPECT_GE(v.major, 6);
    EXPECT_GT(v.build, 0);
}

}  // namespace
