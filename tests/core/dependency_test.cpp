/*
 * Runs the library's dependency check once and expects success plus an ok entry for each of four
 * libraries in its report.
 */
#include "tolvar/core/dependency_check.h"

#include <gtest/gtest.h>

namespace {

TEST(Dependencies, XmlJsonZlibAndZipWorkInsideTheDll) {
    std::string report;
    EXPECT_TRUE(VxTolvar::CheckDependencies(report)) << report;
    for (const char* name : {"tinyxml2: ok", "nlohmann/json: ok", "zlib: ok", "minizip: ok"}) {
        EXPECT_NE(report.find(name), std::string::npos) << report;
    }
}

}  // namespace
