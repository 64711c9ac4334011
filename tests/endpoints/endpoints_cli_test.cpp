// tolvar urls and tolvar open, run as a user would run them from an installation folder.
#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "browser_fixture.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

// A folder with a copy of tolvar.exe and the libraries it needs, which is also the working folder
// of each run. A constructor has no result, so tests must check ready() first. The folder has no
// URL file until WriteUrls is called, and the test for a missing file relies on that.
class Installation {
public:
    Installation() { ready_ = tolvar_test::CopyBesideLibraries({L"tolvar.exe"}, dir_.path()); }
    bool ready() const { return ready_; }
    bool WriteUrls(const std::string& xml) const {
        return tolvar_test::WriteFileBytes(dir_.File(L"config\\local_config\\local_environment.xml"), xml);
    }
    std::string File(const std::wstring& relative) const { return tolvar_test::Narrow(dir_.File(relative)); }
    // The arguments go to the program as one string, so a caller has to add any quotes and escapes
    // itself.
    tolvar_test::ChildResult Run(const std::wstring& arguments) const {
        return tolvar_test::RunChild(dir_.File(L"tolvar.exe"), arguments, dir_.path());
    }

private:
    tolvar_test::TempDir dir_;
    bool ready_ = false;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Only three of the six URLs are given, so the same file shows how missing ones are reported. The
// Faq address ends in a two-byte UTF-8 character to check that the output keeps it intact.
const char kUrls[] =
    "<Config><VotaHostUrl>https://update.example.com/</VotaHostUrl><TERMS>https://www.example.com/terms</TERMS>"
    "<Faq>https://support.example.com/faq?\xC3\xA4</Faq></Config>";

TEST(UrlsCli, PrintsTheSixUrls) {
    Installation app;
    ASSERT_TRUE(app.ready());
    ASSERT_TRUE(app.WriteUrls(kUrls));
    tolvar_test::ChildResult text = app.Run(L"urls");
    EXPECT_EQ(text.exitCode, 0u) << text.output;
    EXPECT_TRUE(Has(text.output, "  TERMS         https://www.example.com/terms")) << text.output;
    EXPECT_TRUE(Has(text.output, "  PRIVACY       (none)")) << text.output;

    tolvar_test::ChildResult asJson = app.Run(L"urls --json");
    EXPECT_EQ(asJson.exitCode, 0u) << asJson.output;
    json out = json::parse(asJson.output, nullptr, false);
    ASSERT_TRUE(out.is_object()) << asJson.output;
    EXPECT_EQ(out["file"], app.File(L"config\\local_config\\local_environment.xml"));
    EXPECT_EQ(out["loaded"], true);
    EXPECT_TRUE(out["loadCode"].is_null());
    const json expected = {{"votaHostUrl", "https://update.example.com/"}, {"terms", "https://www.example.com/terms"},
                           {"privacy", ""}, {"faq", "https://support.example.com/faq?\xC3\xA4"},
                           {"cards", ""}, {"selfInfoList", ""}};
    EXPECT_EQ(out["urls"], expected);
    // The documented key order.
    nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(asJson.output);
    std::string order;
    for (auto it = ordered.begin(); it != ordered.end(); ++it) order += it.key() + " ";
    for (auto it = ordered["urls"].begin(); it != ordered["urls"].end(); ++it) order += it.key() + " ";
    EXPECT_EQ(order, "file loaded loadCode urls votaHostUrl terms privacy faq cards selfInfoList ");
}

TEST(UrlsCli, MissingOrBrokenFileGivesItsLoadCode) {
    Installation app;
    ASSERT_TRUE(app.ready());
    tolvar_test::ChildResult missing = app.Run(L"urls");
    EXPECT_EQ(missing.exitCode, 1u) << missing.output;
    EXPECT_TRUE(Has(missing.output, "could not be loaded: no such file (error 3)")) << missing.output;
    tolvar_test::ChildResult asJson = app.Run(L"urls --json");
    EXPECT_EQ(asJson.exitCode, 1u);
    json out = json::parse(asJson.output.substr(0, asJson.output.rfind('}') + 1), nullptr, false);
    ASSERT_TRUE(out.is_object()) << asJson.output;
    EXPECT_EQ(out["loaded"], false);
    EXPECT_EQ(out["loadCode"], 3);

    ASSERT_TRUE(app.WriteUrls("<Config><Faq>"));
    tolvar_test::ChildResult broken = app.Run(L"urls");
    EXPECT_EQ(broken.exitCode, 1u);
    EXPECT_TRUE(Has(broken.output, "could not be loaded: not a readable XML file (error ")) << broken.output;
    EXPECT_EQ(app.Run(L"urls extra").exitCode, 2u);
}

TEST(OpenCli, RefusesWhatIsNotAWebAddress) {
    Installation app;
    ASSERT_TRUE(app.ready());
    for (const wchar_t* url : {L"file:///C:/Windows/win.ini", L"C:\\Windows\\System32\\calc.exe", L"calc", L"ftp://a.example/"}) {
        tolvar_test::ChildResult r = app.Run(std::wstring(L"open \"") + url + L"\"");
        EXPECT_EQ(r.exitCode, 1u) << r.output;
        EXPECT_TRUE(Has(r.output, "tolvar open: " + tolvar_test::Narrow(url) + ": not an http or https address, refused"))
            << r.output;
        EXPECT_FALSE(Has(r.output, "::")) << r.output;
    }
    tolvar_test::ChildResult asJson = app.Run(L"open --json calc");
    EXPECT_EQ(asJson.exitCode, 1u);
    json out = json::parse(asJson.output.substr(0, asJson.output.rfind('}') + 1), nullptr, false);
    ASSERT_TRUE(out.is_object()) << asJson.output;
    EXPECT_EQ(out["opened"], false);
    EXPECT_EQ(out["log"].size(), 1u);
    EXPECT_EQ(app.Run(L"open").exitCode, 2u);
    EXPECT_EQ(app.Run(L"open a b").exitCode, 2u);
}

TEST(OpenCli, OpensInTheBrowserOrThroughTheShell) {
    Installation app;
    ASSERT_TRUE(app.ready());
    // This run has to come before the uninstall entry is made, since with the entry present the
    // address goes to the browser instead.
    tolvar_test::ChildResult shell = app.Run(L"open https://www.example.com/");
    EXPECT_EQ(shell.exitCode, 0u) << shell.output;
    EXPECT_TRUE(Has(shell.output, "opened https://www.example.com/ through the Windows shell")) << shell.output;

    endpoints_test::BrowserFolder browser;
    ASSERT_TRUE(browser.ok());
    // Declared after the folder and so destroyed before it: the registry entry is gone before the
    // folder it points to.
    endpoints_test::UninstallEntry entry;
    ASSERT_TRUE(entry.ok());
    ASSERT_TRUE(entry.SetLocation(browser.path()));
    // The command line holds \"c\" inside a quoted argument, so tolvar receives the address with
    // real quote characters. They must reach the browser as %22, or they could break up its
    // command line; the check below expects one whole argument.
    tolvar_test::ChildResult r = app.Run(L"open --json \"https://www.example.com/a?b=\\\"c\\\"\"");
    EXPECT_EQ(r.exitCode, 0u) << r.output;
    json out = json::parse(r.output, nullptr, false);
    ASSERT_TRUE(out.is_object()) << r.output;
    EXPECT_EQ(out["opened"], true);
    EXPECT_EQ(out["program"], "VeltrixBrowser");
    json started = browser.WaitStarted();
    EXPECT_EQ(started["args"], json::array({"https://www.example.com/a?b=%22c%22"})) << started.dump();
}

}  // namespace
