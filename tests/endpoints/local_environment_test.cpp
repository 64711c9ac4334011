// LocalEnvironment in throw-away application folders: env_probe is copied into each and reads
// config\local_config\local_environment.xml under its own folder.
#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/probe_run.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

// Relative to the folder of the running program. env_probe builds the same path for its delete and
// use commands, so the two must stay alike.
const wchar_t kConfig[] = L"config\\local_config\\local_environment.xml";
const char kOp[] = "(VxTolvar::LocalEnvironment::LoadConfig)";
// Values fills in every one of these names, so an address the library fails to return, or returns
// unasked, shows up as a difference.
const char* const kNames[] = {"VotaHostUrl", "TERMS", "PRIVACY", "Faq", "Cards", "SelfInfoList"};

// Builds the whole expected log line. For code 3 it is "failed to load local_environment.xml,
// error=3" followed directly by kOp, without a space.
std::string LoadFailed(int code) { return "failed to load local_environment.xml, error=" + std::to_string(code) + kOp; }

using tolvar_test::ProbeRun;

// An application folder of its own for env_probe. Each Probe call starts a new process, so the
// shared LocalEnvironment instance is loaded anew; commands within one call work on the same
// instance.
class EnvApp {
public:
    // With a subfolder the program and its config go into that folder instead of the temporary one
    // itself, which lets a test choose the folder's name.
    explicit EnvApp(const std::wstring& subfolder = L"") {
        folder_ = subfolder.empty() ? dir_.path() : dir_.File(subfolder);
        ready_ = tolvar_test::CopyBesideLibraries({L"env_probe.exe"}, folder_);
    }
    bool ready() const { return ready_; }
    // The default target is the file the library reads. Another name puts a file beside the
    // program for the probe's use command to copy into place later.
    bool Write(const std::string& xml, const std::wstring& relative = kConfig) const {
        return tolvar_test::WriteFileBytes(folder_ + L"\\" + relative, xml);
    }
    ProbeRun Probe(const std::wstring& arguments) const {
        return tolvar_test::RunProbe(folder_ + L"\\env_probe.exe", arguments, folder_);
    }

private:
    tolvar_test::TempDir dir_;
    std::wstring folder_;
    bool ready_ = false;
};

// The six values in file order; "" where `given` has none.
json Values(const std::map<std::string, std::string>& given) {
    // A name in the map that is not in kNames is dropped without notice, so a misspelt expectation
    // turns into an empty value.
    json values = json::object();
    for (const char* name : kNames) {
        auto it = given.find(name);
        values[name] = it == given.end() ? "" : it->second;
    }
    return values;
}

// All six addresses differ, so two getters mixed up with each other would be noticed.
const std::string kFull =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Config>\n"
    "  <VotaHostUrl>https://update.example.com/vota</VotaHostUrl>\n"
    "  <TERMS>https://www.example.com/terms</TERMS>\n"
    "  <PRIVACY>https://www.example.com/privacy</PRIVACY>\n"
    "  <Faq>https://support.example.com/faq</Faq>\n"
    "  <Cards>https://cards.example.com/</Cards>\n"
    "  <SelfInfoList>https://www.example.com/self-info</SelfInfoList>\n"
    "</Config>\n";

const std::map<std::string, std::string> kFullValues = {
    {"VotaHostUrl", "https://update.example.com/vota"}, {"TERMS", "https://www.example.com/terms"},
    {"PRIVACY", "https://www.example.com/privacy"},     {"Faq", "https://support.example.com/faq"},
    {"Cards", "https://cards.example.com/"},            {"SelfInfoList", "https://www.example.com/self-info"},
};

TEST(LocalEnvironmentTest, ReadsTheSixAddresses) {
    EnvApp app;
    ASSERT_TRUE(app.ready());
    ASSERT_TRUE(app.Write(kFull));
    // The two commands load separately: get goes through the shared instance, while new builds a
    // second object in the same process.
    ProbeRun run = app.Probe(L"get new");
    ASSERT_TRUE(run.ok()) << run.output;
    ASSERT_EQ(run.results.size(), 2u);
    EXPECT_EQ(run.results[0]["values"], Values(kFullValues));
    EXPECT_EQ(run.results[1]["values"], Values(kFullValues));  // the public constructor loads too
    EXPECT_TRUE(run.logs.empty()) << run.LogText();
}

// Files that load: which element counts, and the text taken as it stands.
TEST(LocalEnvironmentTest, WhichElementsCount) {
    struct Case {
        const char* label;
        std::string xml;
        std::map<std::string, std::string> values;
    };
    // Only the values that should be found are listed; an empty map means all six come back empty.
    // Where a literal is split after \x9F, the split is needed: the e that follows is a hex digit
    // and would be read as part of the escape.
    const Case cases[] = {
        {"root element in lower case", "<config><Faq>https://a.example/</Faq></config>", {}},
        {"element names are case-sensitive",
         "<Config><faq>x</faq><Terms>y</Terms><privacy>z</privacy><Cards>c</Cards></Config>",
         {{"Cards", "c"}}},
        {"empty element", "<Config><Faq></Faq><Cards/><TERMS>t</TERMS></Config>", {{"TERMS", "t"}}},
        {"spaces around a value stay", "<Config><Faq>  https://a.example/faq \t</Faq></Config>",
         {{"Faq", "  https://a.example/faq \t"}}},
        {"first of two elements", "<Config><Cards>first</Cards><Cards>second</Cards></Config>",
         {{"Cards", "first"}}},
        {"order free", "<Config><SelfInfoList>s</SelfInfoList><VotaHostUrl>v</VotaHostUrl></Config>",
         {{"SelfInfoList", "s"}, {"VotaHostUrl", "v"}}},
        {"first top-level Config of two", "<Config><Faq>one</Faq></Config><Config><Faq>two</Faq></Config>",
         {{"Faq", "one"}}},
        {"Config after another top-level element", "<Other><Faq>no</Faq></Other><Config><Faq>yes</Faq></Config>",
         {{"Faq", "yes"}}},
        {"Config below the top level", "<Root><Config><Faq>no</Faq></Config></Root>", {}},
        {"grandchildren do not count", "<Config><Group><Faq>no</Faq></Group></Config>", {}},
        {"attributes ignored", "<Config><Faq href=\"https://b.example/\">https://a.example/</Faq></Config>",
         {{"Faq", "https://a.example/"}}},
        {"text after a child element is not the text", "<Config><Faq><b/>x</Faq></Config>", {}},
        {"a leading comment is skipped", "<Config><Faq><!-- c -->x</Faq></Config>", {{"Faq", "x"}}},
        {"entities and CDATA", "<Config><Faq>a?b=1&amp;c=2</Faq><Cards><![CDATA[<&>]]></Cards></Config>",
         {{"Faq", "a?b=1&c=2"}, {"Cards", "<&>"}}},
        {"UTF-8 kept byte for byte", "<Config><Faq>https://b.example/Gr\xC3\xBC\xC3\x9F" "e/\xE6\x9D\xB1</Faq></Config>",
         {{"Faq", "https://b.example/Gr\xC3\xBC\xC3\x9F" "e/\xE6\x9D\xB1"}}},
        {"no elements", "<Config/>", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new folder for each case, so no file from an earlier case can be read.
        EnvApp app;
        ASSERT_TRUE(app.ready());
        ASSERT_TRUE(app.Write(c.xml));
        ProbeRun run = app.Probe(L"get");
        ASSERT_TRUE(run.ok()) << run.output;
        ASSERT_EQ(run.results.size(), 1u);
        EXPECT_EQ(run.results[0]["values"], Values(c.values));
        // A file that parses but lacks some or all of the elements is no failure: the values stay
        // empty and nothing is logged.
        EXPECT_TRUE(run.logs.empty()) << run.LogText();
    }
}

TEST(LocalEnvironmentTest, FilesThatDoNotLoadLogTheirCode) {
    struct Case {
        const char* label;
        const char* xml;  // nullptr: no file
        int code;
    };
    const Case cases[] = {
        {"missing", nullptr, 3},
        {"empty", "", 13},
        {"mismatched element", "<Config><Faq>x</Config>", 14},
        {"unclosed", "<Config><Faq>x</Faq>", 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EnvApp app;
        ASSERT_TRUE(app.ready());
        // An empty string is not a null pointer, so the "empty" case does write a file of zero
        // bytes and gets 13, while "missing" writes none and gets 3.
        if (c.xml) {
            ASSERT_TRUE(app.Write(c.xml));
        }
        ProbeRun run = app.Probe(L"get");
        ASSERT_TRUE(run.ok()) << run.output;
        ASSERT_EQ(run.results.size(), 1u);
        EXPECT_EQ(run.results[0]["values"], Values({}));
        // The load fails once and logs once; reading the six values afterwards must not try again
        // or add lines.
        ASSERT_EQ(run.logs.size(), 1u) << run.LogText();
        EXPECT_EQ(run.logs[0], std::make_pair(4, LoadFailed(c.code)));
    }
}

// A failed reload keeps every value; a successful one replaces all six.
TEST(LocalEnvironmentTest, ReloadKeepsValuesOnFailureAndReplacesAllOnSuccess) {
    EnvApp app;
    ASSERT_TRUE(app.ready());
    ASSERT_TRUE(app.Write(kFull));
    // These two lie beside the program and have no effect until a use command copies one over the
    // config file.
    ASSERT_TRUE(app.Write("<Config><Faq>https://faq.example/new</Faq></Config>", L"second.xml"));
    ASSERT_TRUE(app.Write("<Config><Faq>", L"broken.xml"));
    // "use" and its file name make one command, so there are seven results: get, delete, reload,
    // use, reload, use, reload. The values after the three reloads are at indexes 2, 4 and 6.
    ProbeRun run = app.Probe(L"get delete reload use broken.xml reload use second.xml reload");
    ASSERT_TRUE(run.ok()) << run.output;
    ASSERT_EQ(run.results.size(), 7u);
    EXPECT_EQ(run.results[0]["values"], Values(kFullValues));
    EXPECT_EQ(run.results[1]["ok"], true);
    EXPECT_EQ(run.results[2]["values"], Values(kFullValues));  // file gone: kept
    EXPECT_EQ(run.results[4]["values"], Values(kFullValues));  // malformed: kept
    // The other five come back empty although kFull had set them: a successful load does not mix
    // old values with new ones.
    EXPECT_EQ(run.results[6]["values"], Values({{"Faq", "https://faq.example/new"}}));
    // One line for the reload without a file and one for the malformed file. The last reload
    // succeeds and adds none.
    ASSERT_EQ(run.logs.size(), 2u) << run.LogText();
    EXPECT_EQ(run.logs[0], std::make_pair(4, LoadFailed(3)));
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the line and leaves the code after it open.
    EXPECT_EQ(run.logs[1].second.rfind("failed to load local_environment.xml, error=", 0), 0u) << run.LogText();
}

TEST(LocalEnvironmentTest, CopiesCarryAllSixValues) {
    EnvApp app;
    ASSERT_TRUE(app.ready());
    ASSERT_TRUE(app.Write(kFull));
    ProbeRun run = app.Probe(L"copy");
    ASSERT_TRUE(run.ok()) << run.output;
    ASSERT_EQ(run.results.size(), 1u);
    EXPECT_EQ(run.results[0]["constructed"], Values(kFullValues));
    // The probe also assigns this object to itself before reading it, so the values must survive
    // that too.
    EXPECT_EQ(run.results[0]["assigned"], Values(kFullValues));
}

// An application folder without an ANSI form: the file is not found through a name that is
// not its folder's (nor at the root of the drive, when the folder comes back empty): the load
// fails (3 for the lossy name, 16 for none) and nothing is read.
TEST(LocalEnvironmentTest, ApplicationFolderWithoutAnAnsiName) {
    const std::wstring name = L"\u6771\u4eac\u0416";
    BOOL lossy = FALSE;
    char ansi[64];
    // Without best-fit mapping, a character that the code page lacks is replaced by the default
    // one and sets lossy, and no similar letter stands in for it. If the call itself fails, lossy
    // stays FALSE and the test is skipped.
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.c_str(), -1, ansi, sizeof ansi, nullptr, &lossy);
    if (!lossy) GTEST_SKIP() << "the ANSI code page " << GetACP() << " can name the folder";
    EnvApp app(name);
    ASSERT_TRUE(app.ready());
    // Written through the wide path, so the file does exist. A failed load therefore comes from
    // the folder's name and not from a missing file.
    ASSERT_TRUE(app.Write(kFull));
    ProbeRun run = app.Probe(L"get");
    ASSERT_TRUE(run.ok()) << run.output;
    EXPECT_EQ(run.results[0]["values"], Values({}));
    ASSERT_EQ(run.logs.size(), 1u) << run.LogText();
    EXPECT_TRUE(run.logs[0] == std::make_pair(4, LoadFailed(3)) || run.logs[0] == std::make_pair(4, LoadFailed(16)))
        << run.LogText();
}

}  // namespace
