// `tolvar host` run as a user would: from an installation folder of its own, text and JSON.
#include <windows.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/registry_guard.h"
#include "support/temp_dir.h"
#include "tolvar/core/text_utils.h"
#include "tolvar/printer_vendor/printer_host.h"

namespace {

using tolvar_test::Narrow;

// Each test gets a fresh folder holding its own copy of the program. SetUp only works out where
// the driver INF would lie; a test that wants a driver version has to write that file before Run.
class TolvarHostCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // the program.
        ASSERT_TRUE(tolvar_test::CopyBesideLibraries({L"tolvar.exe"}, app_.path()));
        inf_ = app_.path() + L"\\Driver\\KvoDriver\\Printer\\VXV01PRNDRV.inf";
    }
    tolvar_test::ChildResult Run(const std::wstring& arguments) {
        // The copy in app_ is started, so the application folder it reports can be compared with
        // app_.path().
        return tolvar_test::RunChild(app_.path() + L"\\tolvar.exe", arguments, app_.path());
    }
    // The value printed after `label` on its line of the text form.
    static std::string ValueAfter(const std::string& output, const std::string& label) {
        size_t at = output.find(label);
        // The marker text equals no expected value, so the comparison fails and names the missing
        // label.
        if (at == std::string::npos) return "<no line " + label + ">";
        size_t end = output.find_first_of("\r\n", at);
        // If no line end follows, end is npos and the length comes out huge; substr then stops at
        // the end of the text.
        std::string rest = output.substr(at + label.size(), end - at - label.size());
        // Drops the blanks that align the values. A line with nothing but blanks gives "", since
        // substr would throw if handed npos as its start.
        return rest.substr(rest.find_first_not_of(' ') == std::string::npos ? rest.size() : rest.find_first_not_of(' '));
    }
    tolvar_test::TempDir app_;
    std::wstring inf_;
};

TEST_F(TolvarHostCommand, PrintsTheAnswersAsText) {
    // The version expected below is the part of DriverVer after the comma; the date before it must
    // not appear.
    ASSERT_TRUE(tolvar_test::WriteFileBytes(inf_, "[Version]\r\nDriverVer=06/21/2023,3.1.4.1\r\n"));
    tolvar_test::ChildResult r = Run(L"host");
    ASSERT_TRUE(r.started && !r.timedOut) << r.output;
    EXPECT_EQ(r.exitCode, 0u) << r.output;
    EXPECT_EQ(ValueAfter(r.output, "Application folder:"), Narrow(app_.path()));
    // The expected values come from the same library functions, called in the test process. The
    // test thus checks that the command prints the right answer under the right label, whatever
    // machine it runs on.
    EXPECT_EQ(ValueAfter(r.output, "Language:"), Narrow(Tolvar::GetCurrentUserLanguage()));
    EXPECT_EQ(ValueAfter(r.output, "Country:"), Tolvar::GetCountryCode());
    EXPECT_EQ(ValueAfter(r.output, "Version:"), Tolvar::GetPCVersion());
    std::string os = Tolvar::GetPCOS();
    EXPECT_EQ(ValueAfter(r.output, "OS:"), os.empty() ? "unknown" : os);
    // Blank firmware fields (Wine leaves both empty) show as unknown, not as a lone space.
    std::string model = VxTolvar::TextUtils::TrimSP(Tolvar::GetPCModelName());
    EXPECT_EQ(ValueAfter(r.output, "PC model:"), model.empty() ? "unknown" : model);
    EXPECT_EQ(ValueAfter(r.output, "Driver version:"), "3.1.4.1");
    std::wstring ssid;
    // Whether there is a Wi-Fi connection depends on the machine, so the line is compared only
    // when there is none.
    if (!Tolvar::GetConnectedWifiSsid(ssid)) {
        EXPECT_EQ(ValueAfter(r.output, "Wi-Fi:"), "not connected");
    }
    EXPECT_EQ(ValueAfter(r.output, "Installed by accessory center:"),
              Tolvar::IsInstalledByAccessoryCenter() ? "yes" : "no");
}

TEST_F(TolvarHostCommand, PrintsTheAnswersAsJson) {
    tolvar_test::RegistryValueGuard installBy(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Veltrix\\VxPrinter", L"InstallBy");
    ASSERT_TRUE(installBy.ok());
    // The value must be in the registry before the program starts, so that the last check can
    // demand true whatever the machine had stored.
    ASSERT_TRUE(installBy.SetString(L"1"));
    tolvar_test::ChildResult r = Run(L"host --json");
    ASSERT_TRUE(r.started && !r.timedOut) << r.output;
    EXPECT_EQ(r.exitCode, 0u) << r.output;
    // With false as the last argument, parse gives a discarded value on bad JSON instead of
    // throwing, so the next check can show the output.
    nlohmann::json j = nlohmann::json::parse(r.output, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << r.output;
    // A missing key reads as "" and fails the comparison without an exception.
    EXPECT_EQ(j.value("applicationFolder", ""), Narrow(app_.path()));
    EXPECT_EQ(j.value("language", ""), Narrow(Tolvar::GetCurrentUserLanguage()));
    EXPECT_EQ(j.value("country", ""), Tolvar::GetCountryCode());
    EXPECT_EQ(j.value("version", ""), Tolvar::GetPCVersion());
    std::string os = Tolvar::GetPCOS();
    // An empty answer is null in JSON, where the text form prints "unknown".
    EXPECT_EQ(j["os"], os.empty() ? nlohmann::json() : nlohmann::json(os));
    std::string model = VxTolvar::TextUtils::TrimSP(Tolvar::GetPCModelName());
    EXPECT_EQ(j["pcModel"], model.empty() ? nlohmann::json() : nlohmann::json(model));
    // This test writes no INF, so there is no version to report.
    EXPECT_TRUE(j["driverVersion"].is_null()) << "no driver INF in this folder";
    std::wstring ssid;
    if (!Tolvar::GetConnectedWifiSsid(ssid)) {
        EXPECT_EQ(j["wifiConnected"], false);
        EXPECT_TRUE(j["wifiSsid"].is_null());
    }
    EXPECT_EQ(j["installedByAccessoryCenter"], true);
}

TEST_F(TolvarHostCommand, RefusesUnknownOptions) {
    tolvar_test::ChildResult r = Run(L"host --bogus");
    ASSERT_TRUE(r.started && !r.timedOut) << r.output;
    // Exit code 2 marks a usage error, as opposed to 0 for a run that answered.
    EXPECT_EQ(r.exitCode, 2u);
    EXPECT_NE(r.output.find("tolvar host: unknown option '--bogus'"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("usage: tolvar host [--json]"), std::string::npos) << r.output;
    // The option has to be refused before the first answer is printed.
    EXPECT_EQ(r.output.find("Application folder:"), std::string::npos) << "nothing is asked";
}

TEST_F(TolvarHostCommand, IsListedInTheHelp) {
    tolvar_test::ChildResult r = Run(L"help");
    EXPECT_EQ(r.exitCode, 0u);
    // The blanks around the name match its entry in the command list, not the word inside a longer
    // one.
    EXPECT_NE(r.output.find("  host "), std::string::npos) << r.output;
}

}  // namespace
