// Loading vendor libraries: the place chosen, the signature gate, and that a refused file is
// never mapped (the fixture leaves "<file>.loaded" beside itself when its code runs).
#include <gtest/gtest.h>

#include <string>

#include "vendor_test_app.h"

using namespace vendor_test;

namespace {

const char kOp[] = "(VendorDllMgr::GetDeviceHandle)";

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char can hold for non-ASCII bytes. Paths are compared in lower case since Windows may
// report a module path in other letter case than it was asked for.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

TEST(VendorLoad, OnlyLibrariesSignedByAnExpectedSignerAreLoaded) {
    struct Case {
        const wchar_t* kind;
        bool loads;
    };
    const Case cases[] = {
        {L"first", true},       // the first expected signer
        {L"second", true},      // the second expected signer
        {L"other", false},      // a trusted certificate of another company
        {L"firstcase", false},  // the first name in other letter case
        {L"unsigned", false},
        {L"tampered", false},   // signed by the first signer, then changed
        {L"underother", false},   // the first name, issued by an end-entity certificate (no CA)
        {L"serverauth", false},   // the first name, for server authentication only
        {L"notfirst", false},     // CN=Not <first> at all
        {L"firstsuffix", false},  // O=<first> Holdings
        {L"firstou", false},      // the first name as an OU of another company
        {L"firstcn", true},       // the first name as the common name
        {L"noeku", true},         // the first name, no usage restriction
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tolvar_test::Narrow(c.kind));
        ProbeApp app;
        ASSERT_TRUE(app.ready());
        ASSERT_TRUE(app.CopyFixture(c.kind, L"Vendor.dll"));
        ProbeRun run = app.Run(L"load Vendor.dll");
        ASSERT_EQ(run.results.size(), 1u) << run.output;
        const json& load = run.results[0];
        EXPECT_EQ(load["ok"], c.loads) << run.LogText();
        EXPECT_EQ(app.Exists(L"Vendor.dll.loaded"), c.loads);
        if (c.loads) {
            EXPECT_EQ(load["tag"], "vendor-fixture");
            EXPECT_EQ(Lower(load["module"]), Lower(tolvar_test::Narrow(app.Path(L"Vendor.dll"))));
            for (const auto& entry : run.logs) EXPECT_LT(entry.first, 4) << entry.second;
        } else {
            EXPECT_EQ(load["untouched"], true);
            EXPECT_TRUE(run.HasLog(4, std::string("signature is not verified") + kOp)) << run.LogText();
        }
    }
}

TEST(VendorLoad, TheAccessoriesFolderComesFirst) {
    struct Case {
        const char* label;
        const wchar_t* accessoriesKind;  // nullptr: nothing there; L"": a folder of that name
        const wchar_t* besideKind;       // nullptr: nothing beside the executable
        const wchar_t* expectedFile;     // loaded (nullptr: refused)
    };
    // The cases must use this very pointer: the marker checks at the end of the loop compare
    // addresses, not text.
    const wchar_t* const kAccessory = L"components\\accessories_center\\Vendor.dll";
    // The place is chosen by whether a file is there, before any signature is looked at. A folder
    // does not count as a file, but an unsigned accessory does, and its refusal is final.
    const Case cases[] = {
        {"both present", L"second", L"first", kAccessory},
        {"only beside the executable", nullptr, L"first", L"Vendor.dll"},
        {"a folder of that name in the accessories folder", L"", L"first", L"Vendor.dll"},
        {"an unsigned accessory is not passed over for a signed one", L"unsigned", L"first", nullptr},
        {"neither present", nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ProbeApp app;
        ASSERT_TRUE(app.ready());
        if (c.accessoriesKind && *c.accessoriesKind) {
            ASSERT_TRUE(app.CopyFixture(c.accessoriesKind, kAccessory));
        } else if (c.accessoriesKind) {
            ASSERT_TRUE(app.MakeDir(kAccessory));
        }
        if (c.besideKind) {
            ASSERT_TRUE(app.CopyFixture(c.besideKind, L"Vendor.dll"));
        }
        ProbeRun run = app.Run(L"load Vendor.dll");
        ASSERT_EQ(run.results.size(), 1u) << run.output;
        EXPECT_EQ(run.results[0]["ok"], c.expectedFile != nullptr) << run.LogText();
        if (c.expectedFile) {
            EXPECT_EQ(Lower(run.results[0]["module"]), Lower(tolvar_test::Narrow(app.Path(c.expectedFile))));
        } else {
            // With no file at either place the load fails with this same message, so the log does
            // not tell a missing library from a badly signed one.
            EXPECT_TRUE(run.HasLog(4, std::string("signature is not verified") + kOp)) << run.LogText();
        }
        // Together the two marker checks show which copy ran. With both present only the
        // accessory's marker may exist; in the refused cases neither may, even though a signed
        // copy can lie beside the executable.
        EXPECT_EQ(app.Exists(std::wstring(kAccessory) + L".loaded"), c.expectedFile == kAccessory);
        EXPECT_EQ(app.Exists(L"Vendor.dll.loaded"), c.expectedFile != nullptr && c.expectedFile != kAccessory);
    }
}

// The loader adds ".dll" to a name without an extension; the checked file must be the one loaded.
TEST(VendorLoad, ANameWithoutExtensionLoadsThatVeryFile) {
    {
        // The signed file has the bare name and the unsigned one the name that Windows would make
        // by adding ".dll". Passing the bare name on unchanged would check one file and run the
        // other.
        ProbeApp app;
        ASSERT_TRUE(app.ready());
        ASSERT_TRUE(app.CopyFixture(L"first", L"vendorlib"));
        ASSERT_TRUE(app.CopyFixture(L"unsigned", L"vendorlib.dll"));
        ProbeRun run = app.Run(L"load vendorlib");
        ASSERT_EQ(run.results.size(), 1u) << run.output;
        EXPECT_EQ(run.results[0]["ok"], true) << run.LogText();
        EXPECT_TRUE(app.Exists(L"vendorlib.loaded"));
        EXPECT_FALSE(app.Exists(L"vendorlib.dll.loaded"));
    }
    {
        // The same pair the other way round: the unsigned bare name is refused, and the signed
        // "vendorlib.dll" is not taken in its place.
        ProbeApp app;
        ASSERT_TRUE(app.ready());
        ASSERT_TRUE(app.CopyFixture(L"unsigned", L"vendorlib"));
        ASSERT_TRUE(app.CopyFixture(L"first", L"vendorlib.dll"));
        ProbeRun run = app.Run(L"load vendorlib");
        ASSERT_EQ(run.results.size(), 1u) << run.output;
        EXPECT_EQ(run.results[0]["ok"], false);
        EXPECT_FALSE(app.Exists(L"vendorlib.loaded"));
        EXPECT_FALSE(app.Exists(L"vendorlib.dll.loaded"));
    }
}

TEST(VendorLoad, PathsOver260CharactersAreRefused) {
    ProbeApp app;
    ASSERT_TRUE(app.ready());
    ProbeRun where = app.Run(L"appdir");
    ASSERT_EQ(where.results.size(), 1u) << where.output;
    const std::string folder = where.results[0]["path"];
    // "<folder>\<name>" of 261 characters (the accessories candidate is longer still).
    const std::wstring name(261 - folder.size() - 1, L'n');
    // With a folder of 60 characters the name has 200, and 60 + 1 + 200 = 261. No such file is
    // created, so it is the size message in the log that shows the length, and not the absence,
    // caused the refusal.
    ProbeRun run = app.Run(L"load " + name);
    ASSERT_EQ(run.results.size(), 1u) << run.output;
    EXPECT_EQ(run.results[0]["ok"], false);
    EXPECT_EQ(run.results[0]["untouched"], true);
    EXPECT_TRUE(run.HasLog(4, std::string("fullPath size is unvalid") + kOp)) << run.LogText();
}

}  // namespace
