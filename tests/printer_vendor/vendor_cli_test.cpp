// The tolvar program in a copy of the sample installation, run as a user would run it.
#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

// tolvar.exe, the two libraries and the staged sample (vendor SDKs and configuration).
class Installation {
public:
    // With withSample false the folder gets the program and its libraries but no vendor libraries
    // and no configuration. A constructor cannot use ASSERT, so failures are gathered in ready_,
    // which each test asserts before it runs anything.
    explicit Installation(bool withSample = true) {
        ready_ = tolvar_test::CopyBesideLibraries({L"tolvar.exe"}, dir_.path());
        if (!withSample) return;
        const std::wstring sample = tolvar_test::ExeDir() + L"\\sample_installation\\";
        // CopyFileW does not create folders, so config has to exist before the XML file is copied
        // into it.
        tolvar_test::MakeDirs(dir_.File(L"config"));
        for (const wchar_t* file : {L"AuroraPrintSdk.dll", L"BorealPrintSdk.dll", L"NimbusPrintSdk.dll",
                                    L"config\\VendorSdkCfg.xml"}) {
            // Once a copy fails, the short circuit skips the remaining ones and ready_ stays
            // false.
            ready_ = ready_ && CopyFileW((sample + file).c_str(), dir_.File(file).c_str(), FALSE);
        }
    }
    bool ready() const { return ready_; }
    std::wstring File(const std::wstring& relative) const { return dir_.File(relative); }
    tolvar_test::ChildResult Run(const std::wstring& arguments) const {
        // The copy's own folder is passed along with the program, so a run is tied to this
        // installation and not to the folder of the test program.
        return tolvar_test::RunChild(dir_.File(L"tolvar.exe"), arguments, dir_.path());
    }

private:
    tolvar_test::TempDir dir_;
    bool ready_ = false;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(VendorCli, ListsTheConfiguredVendorsWithTheirLibraries) {
    Installation app;
    ASSERT_TRUE(app.ready());
    tolvar_test::ChildResult text = app.Run(L"vendors");
    ASSERT_TRUE(text.started);
    EXPECT_EQ(text.exitCode, 0u) << text.output;
    EXPECT_TRUE(Has(text.output, "3 vendor(s) configured")) << text.output;
    EXPECT_TRUE(Has(text.output, tolvar_test::Narrow(app.File(L"AuroraPrintSdk.dll")) + "  [present]")) << text.output;

    tolvar_test::ChildResult asJson = app.Run(L"vendors --json");
    EXPECT_EQ(asJson.exitCode, 0u) << asJson.output;
    // With exceptions turned off, parse returns a discarded value for bad input. That value is not
    // an object, so the next assertion fails and shows the output in place of an exception.
    json out = json::parse(asJson.output, nullptr, false);
    ASSERT_TRUE(out.is_object()) << asJson.output;
    // The count is asserted before any element is used, because indexing a non-const JSON array
    // past its end would add null entries. The order of the vendors is part of what is checked.
    ASSERT_EQ(out["vendors"].size(), 3u);
    EXPECT_EQ(out["vendors"][0]["name"], "Aurora");
    EXPECT_EQ(out["vendors"][1]["name"], "Boreal");
    EXPECT_EQ(out["vendors"][2]["name"], "Nimbus");
    EXPECT_EQ(out["vendors"][0]["usbIds"], "VID_1D6B&PID_0101");
    EXPECT_EQ(out["vendors"][2]["library"], tolvar_test::Narrow(app.File(L"NimbusPrintSdk.dll")));
    EXPECT_EQ(out["vendors"][2]["libraryState"], "present");
}

TEST(VendorCli, LoadsSignedVendorsAndRefusesTheUnsignedOne) {
    Installation app;
    ASSERT_TRUE(app.ready());
    for (const wchar_t* vendor : {L"Aurora", L"Boreal"}) {
        SCOPED_TRACE(tolvar_test::Narrow(vendor));
        tolvar_test::ChildResult run = app.Run(std::wstring(L"vendors --load ") + vendor);
        EXPECT_EQ(run.exitCode, 0u) << run.output;
        EXPECT_TRUE(Has(run.output, "signature verified, library loaded")) << run.output;
        EXPECT_TRUE(Has(run.output, "VendorSdkGetGreeting() = \"Sample printer vendor SDK 1.2.0: ready\"")) << run.output;
    }
    tolvar_test::ChildResult refused = app.Run(L"vendors --load Nimbus");
    EXPECT_EQ(refused.exitCode, 1u) << refused.output;
    EXPECT_TRUE(Has(refused.output, "NimbusPrintSdk.dll was refused: its signature is not verified")) << refused.output;
    EXPECT_FALSE(Has(refused.output, "VendorDllMgr::")) << refused.output;

    tolvar_test::ChildResult asJson = app.Run(L"vendors --load Nimbus --json");
    EXPECT_EQ(asJson.exitCode, 1u);
    json out = json::parse(asJson.output, nullptr, false);
    ASSERT_TRUE(out.is_object()) << asJson.output;
    EXPECT_EQ(out["loaded"], false);
    EXPECT_TRUE(out.contains("error"));

    tolvar_test::ChildResult loaded = app.Run(L"vendors --json --load Aurora");
    EXPECT_EQ(loaded.exitCode, 0u) << loaded.output;
    json ok = json::parse(loaded.output, nullptr, false);
    ASSERT_TRUE(ok.is_object()) << loaded.output;
    EXPECT_EQ(ok["loaded"], true);
    EXPECT_EQ(ok["greeting"], "Sample printer vendor SDK 1.2.0: ready");
}

TEST(VendorCli, AnAccessoryCopyIsShownWhereItLoadsFrom) {
    Installation app;
    ASSERT_TRUE(app.ready());
    const std::wstring accessory = app.File(L"components\\accessories_center\\BorealPrintSdk.dll");
    ASSERT_TRUE(tolvar_test::MakeDirs(app.File(L"components\\accessories_center")));
    // The library is moved, not copied, so the accessory folder holds the sole Boreal file and a
    // load can succeed only from there. The target folder is created first because MoveFileW does
    // not do it.
    ASSERT_TRUE(MoveFileW(app.File(L"BorealPrintSdk.dll").c_str(), accessory.c_str()));

    tolvar_test::ChildResult list = app.Run(L"vendors --json");
    json out = json::parse(list.output, nullptr, false);
    ASSERT_TRUE(out.is_object()) << list.output;
    // "library" keeps the configured path even though no file is left there, and "loadsFrom" names
    // the one that will be used. The state "present" therefore describes the accessory copy.
    EXPECT_EQ(out["vendors"][1]["library"], tolvar_test::Narrow(app.File(L"BorealPrintSdk.dll")));
    EXPECT_EQ(out["vendors"][1]["loadsFrom"], tolvar_test::Narrow(accessory));
    EXPECT_EQ(out["vendors"][1]["libraryState"], "present");

    tolvar_test::ChildResult load = app.Run(L"vendors --load Boreal");
    EXPECT_EQ(load.exitCode, 0u) << load.output;
    EXPECT_TRUE(Has(load.output, tolvar_test::Narrow(accessory))) << load.output;
}

TEST(VendorCli, FailuresSayWhatIsWrongAndExitNonZero) {
    Installation app;
    ASSERT_TRUE(app.ready());
    // The name differs from the configured "Aurora" in case alone, so this also shows that vendor
    // names are matched case-sensitively.
    tolvar_test::ChildResult unknown = app.Run(L"vendors --load aurora");
    EXPECT_EQ(unknown.exitCode, 1u);
    EXPECT_TRUE(Has(unknown.output, "unknown vendor 'aurora' (configured: Aurora, Boreal, Nimbus)")) << unknown.output;

    tolvar_test::ChildResult usage = app.Run(L"vendors --frobnicate");
    // Wrong usage exits with 2, apart from the 1 used when a well-formed command fails.
    EXPECT_EQ(usage.exitCode, 2u);
    EXPECT_TRUE(Has(usage.output, "usage: tolvar vendors")) << usage.output;

    // ready() is still true here, as it covers just the program and its libraries when no sample
    // is asked for.
    Installation empty(false);
    ASSERT_TRUE(empty.ready());
    // Listing and loading have to fail alike: an empty configuration counts as an error even for
    // the plain list, not as a successful list of nothing.
    for (const wchar_t* arguments : {L"vendors", L"vendors --load Aurora"}) {
        tolvar_test::ChildResult run = empty.Run(arguments);
        EXPECT_EQ(run.exitCode, 1u) << run.output;
        EXPECT_TRUE(Has(run.output, "no vendors configured")) << run.output;
    }
}

}  // namespace
