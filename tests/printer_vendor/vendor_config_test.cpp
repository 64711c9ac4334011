// Finding and reading VendorSdkCfg.xml, and the lookups over the vendor table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vendor_test_app.h"

using namespace vendor_test;

namespace {

// A log line ends with the logging method in parentheses, with no space before it. Line() joins
// the two parts, so Line("doc is null.", kParse) gives "doc is
// null.(VendorDllMgr::ParseXmlToVendorInfo)". A renamed method therefore needs its suffix changed
// here too.
const char kGet[] = "(VendorDllMgr::GetXMLDocumentToVendorInfo)";
const char kParse[] = "(VendorDllMgr::ParseXmlToVendorInfo)";

std::string Line(const std::string& message, const char* op) { return message + op; }

TEST(VendorConfig, NoFileAtAnyPlaceLeavesTheTableEmpty) {
    ProbeApp app;
    ASSERT_TRUE(app.ready());
    // One probe run takes several commands and gives one result for each, in order: results[0]
    // belongs to list, results[1] to the lookup of Acme.
    ProbeRun run = app.Run(L"list path Acme");
    ASSERT_TRUE(run.started) << run.output;
    ASSERT_EQ(run.results.size(), 2u) << run.output;
    EXPECT_EQ(run.results[0]["rc"], 2006);
    EXPECT_TRUE(run.results[0]["vendors"].empty());
    EXPECT_EQ(run.results[1]["rc"], 2006);
    // A lookup that finds no entry must leave the caller's path string as it was, so the text it
    // held beforehand has to survive.
    EXPECT_EQ(run.results[1]["path"], "untouched");
    // The first argument is the log level. A missing file is logged at 3, below the 4 used for
    // real errors such as a refused signature.
    EXPECT_TRUE(run.HasLog(3, Line("LoadFile is err=3", kGet))) << run.LogText();
    EXPECT_TRUE(run.HasLog(3, Line("doc is null.", kParse))) << run.LogText();
    EXPECT_TRUE(run.HasLog(3, "vendorNameMap is empty.(VendorDllMgr::GetCurrentSupportList)")) << run.LogText();
    EXPECT_TRUE(run.HasLog(3, "vendorNameMap is empty.(VendorDllMgr::GetPrinterDllByVendorName)")) << run.LogText();
}

// Which of the three places is read: the first entry that exists and is not a folder.
TEST(VendorConfig, SearchOrderOverTheThreePlaces) {
    struct Case {
        const char* label;
        std::vector<const wchar_t*> files;    // each gets a config naming its own place
        std::vector<const wchar_t*> folders;  // folders named VendorSdkCfg.xml
        const char* expected;                  // the vendor read
    };
    // The third place has no folder case because it is the fallback: it is taken without a test
    // once the first two are ruled out.
    const Case cases[] = {
        {"first only", {kFirstPlace}, {}, "first"},
        {"second only", {kSecondPlace}, {}, "second"},
        {"third only", {kThirdPlace}, {}, "third"},
        {"first wins over second", {kFirstPlace, kSecondPlace, kThirdPlace}, {}, "first"},
        {"second wins over third", {kSecondPlace, kThirdPlace}, {}, "second"},
        {"a folder at the first place is skipped", {kSecondPlace}, {kFirstPlace}, "second"},
        {"folders at both tested places are skipped", {kThirdPlace}, {kFirstPlace, kSecondPlace}, "third"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ProbeApp app;
        ASSERT_TRUE(app.ready());
        for (const wchar_t* place : c.files) {
            // This compares addresses, not text. It works because the cases hold the place
            // constants themselves; a path spelled out as a literal in a case could fall through
            // to "third".
            std::string name = place == kFirstPlace ? "first" : place == kSecondPlace ? "second" : "third";
            // The place's name serves as both the vendor name and the config version, so the
            // vendor list and the version log line each tell which file was read.
            ASSERT_TRUE(app.Write(place, ConfigXml({{"id", "sdk.dll", name.c_str()}}, name)));
        }
        for (const wchar_t* place : c.folders) ASSERT_TRUE(app.MakeDir(place));
        ProbeRun run = app.Run(L"list");
        ASSERT_EQ(run.results.size(), 1u) << run.output;
        EXPECT_EQ(run.results[0]["rc"], 0) << run.LogText();
        // Exactly one vendor is expected even when several places hold a file: the configs are not
        // merged.
        EXPECT_EQ(Names(run.results[0]), std::vector<std::string>{c.expected});
        EXPECT_TRUE(run.HasLog(3, Line(std::string("RefreshVendor. version=") + c.expected, kGet))) << run.LogText();
    }
}

// Files that load but cannot be used: the exact lines, and an empty table.
TEST(VendorConfig, UnusableFilesAreLoggedAndAddNothing) {
    struct Case {
        const char* label;
        std::string xml;
        std::vector<std::pair<int, std::string>> lines;
    };
    // The first three cases stop before parsing, so the parser gets no document and says "doc is
    // null.". A missing version is enough for that, even though the file is well formed and lists
    // a product. Only the last case reaches the parser with a document, and its missing platform
    // node is logged at level 4.
    const Case cases[] = {
        {"malformed", "<cfg><version>1</version><windows>",
         {{3, Line("LoadFile is err=14", kGet)}, {3, Line("doc is null.", kParse)}}},
        {"empty file", "", {{3, Line("LoadFile is err=13", kGet)}, {3, Line("doc is null.", kParse)}}},
        {"no version",
         "<cfg><windows><product><name>a</name></product></windows></cfg>",
         {{3, Line("root is null.", kGet)}, {3, Line("doc is null.", kParse)}}},
        {"no windows element",
         "<cfg><version>2</version><mac><product><name>a</name></product></mac></cfg>",
         {{3, Line("RefreshVendor. version=2", kGet)}, {4, Line("platformNode is null. platform=windows", kParse)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ProbeApp app;
        ASSERT_TRUE(app.ready());
        ASSERT_TRUE(app.Write(kThirdPlace, c.xml));
        ProbeRun run = app.Run(L"list");
        ASSERT_EQ(run.results.size(), 1u) << run.output;
        // The caller gets the same code as when no file exists; only the log tells the causes
        // apart.
        EXPECT_EQ(run.results[0]["rc"], 2006);
        for (const auto& line : c.lines) EXPECT_TRUE(run.HasLog(line.first, line.second)) << run.LogText();
    }
}

TEST(VendorConfig, RecordsKeepTheFileTextAndMissingFieldsAreLogged) {
    ProbeApp app;
    ASSERT_TRUE(app.ready());
    // The values carry a hex prefix, inner spaces, backslashes and blanks around the USB list, so
    // trimming or converting any of them would show in the comparisons below.
    Product full{"0x1A2B", "Sdk\\Acme Print.dll", "Acme", "drv\\acme.inf", " 04B8:0001, 04B8:0002 ", "scan.dll",
                 "disc.dll"};
    // A null member stands for a field missing from the product. This record keeps only its
    // library and vendor name, so it should cause one "is null." line for each of its five missing
    // fields.
    Product sparse;
    sparse.productId = nullptr;
    sparse.sdkname = "sparse.dll";
    sparse.name = "Sparse";
    sparse.driverPathName = nullptr;
    sparse.usbIds = nullptr;
    sparse.scanInterfaceDllName = nullptr;
    sparse.discoverDllName = nullptr;
    // Only the name is missing here. The other members keep the defaults of Product, and the
    // counts of 1 further down rely on those not being null.
    Product nameless;
    nameless.name = nullptr;
    nameless.sdkname = "nameless.dll";
    std::string xml = ConfigXml({full, sparse, nameless});
    // Only the first windows element counts.
    xml.insert(xml.rfind("</VendorSdkConfig>"), "  <windows>\n" + ProductXml({"x", "late.dll", "Late"}) + "  </windows>\n");
    ASSERT_TRUE(app.Write(kThirdPlace, xml));

    ProbeRun run = app.Run(L"list");
    ASSERT_EQ(run.results.size(), 1u) << run.output;
    const json& list = run.results[0];
    ASSERT_EQ(list["rc"], 0);
    // A product without a name is still stored, under the empty string, which sorts first. That
    // puts Acme at index 1 and Sparse at index 2. "Late" must not appear.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"", "Acme", "Sparse"}));
    const json& acme = list["vendors"][1];
    EXPECT_EQ(acme["productId"], "0x1A2B");
    EXPECT_EQ(acme["sdkname"], "Sdk\\Acme Print.dll");
    EXPECT_EQ(acme["driverPathName"], "drv\\acme.inf");
    EXPECT_EQ(acme["usbIds"], " 04B8:0001, 04B8:0002 ");
    EXPECT_EQ(acme["scanInterfaceDllName"], "scan.dll");
    EXPECT_EQ(acme["discoverDllName"], "disc.dll");
    const json& sparseRecord = list["vendors"][2];
    for (const char* field : {"productId", "driverPathName", "usbIds", "scanInterfaceDllName", "discoverDllName"})
        EXPECT_EQ(sparseRecord[field], "") << field;

    // Exactly one line per field: sparse is the only product read that lacks them. A second line
    // would mean that another record lost a field.
    for (const char* missing : {"productId", "driverPathName", "usbIds", "scanInterfaceDllName", "discoverDllName"})
        EXPECT_EQ(run.CountLog(Line(std::string(missing) + " is null.", kParse)), 1) << missing << "\n" << run.LogText();
    EXPECT_EQ(run.CountLog(Line("name is null.", kParse)), 1) << run.LogText();
    EXPECT_EQ(run.CountLog(Line("sdkname is null.", kParse)), 0) << run.LogText();
    // The parser logs sdkname under the label printerDllName.
    EXPECT_EQ(run.CountLog(Line("printerDllName=Sdk\\Acme Print.dll", kParse)), 1) << run.LogText();
    // The second windows element is not even parsed, rather than parsed and then dropped.
    EXPECT_EQ(run.CountLog(Line("printerDllName=late.dll", kParse)), 0) << run.LogText();
}

TEST(VendorConfig, DuplicateNamesKeepTheFirstRecordAndRefreshOnlyAdds) {
    ProbeApp app;
    ASSERT_TRUE(app.ready());
    ASSERT_TRUE(app.Write(kThirdPlace, ConfigXml({{"1", "a-first.dll", "A"}, {"2", "b.dll", "B"}, {"3", "a-second.dll", "A"}})));
    ASSERT_TRUE(app.Write(L"next.xml", ConfigXml({{"4", "a-third.dll", "A"}, {"5", "c.dll", "C"}}, "2")));

    // The five results are: 0 the first list, 1 the file replacement, 2 the refresh, 3 the list
    // after it, 4 the count from a separate manager.
    ProbeRun run = app.Run(L"list replace next.xml config\\VendorSdkCfg.xml refresh list separate-list");
    ASSERT_EQ(run.results.size(), 5u) << run.output;
    const json& before = run.results[0];
    ASSERT_EQ(Names(before), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(before["vendors"][0]["sdkname"], "a-first.dll");
    EXPECT_EQ(run.CountLog(Line("printerDllName=a-first.dll", kParse)), 1) << run.LogText();
    // The duplicate is parsed and logged like any other record and loses only when it is added to
    // the table, so this log line does not prove that a record was kept.
    EXPECT_EQ(run.CountLog(Line("printerDllName=a-second.dll", kParse)), 1) << run.LogText();

    ASSERT_EQ(run.results[1]["ok"], true);
    const json& after = run.results[3];
    // B stays although next.xml no longer names it, A keeps its old library instead of
    // a-third.dll, and C is added.
    ASSERT_EQ(Names(after), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(after["vendors"][0]["sdkname"], "a-first.dll");
    EXPECT_TRUE(run.HasLog(3, Line("RefreshVendor. version=2", kGet))) << run.LogText();
    // A separately made manager has its own table, read from the file as it is now.
    EXPECT_EQ(run.results[4]["rc"], 0);
    // The two are A and C from next.xml; B now lives on only in the first manager's table.
    EXPECT_EQ(run.results[4]["count"], 2);
}

TEST(VendorConfig, ListAppendsInNameOrder) {
    ProbeApp app;
    ASSERT_TRUE(app.ready());
    ASSERT_TRUE(app.Write(kThirdPlace, ConfigXml({{"", "z.dll", "Zeta"}, {"", "a.dll", "Alpha"}, {"", "m.dll", "Mid"},
                                                  {"", "l.dll", "alpha"}})));
    ProbeRun run = app.Run(L"prefilled-list");
    ASSERT_EQ(run.results.size(), 1u) << run.output;
    EXPECT_EQ(run.results[0]["rc"], 0);
    // The two entries already in the list are in descending order, so sorting the whole list
    // instead of appending to it would be noticed.
    EXPECT_EQ(run.results[0]["before"], 2);
    // Byte order: upper case sorts before lower case; what the list held stays first.
    EXPECT_EQ(Names(run.results[0]), (std::vector<std::string>{"kept-1", "kept-0", "Alpha", "Mid", "Zeta", "alpha"}));
}

TEST(VendorConfig, LibraryPathByVendorName) {
    ProbeApp app;
    ASSERT_TRUE(app.ready());
    // The folder has to be known first, because the sdknames below are sized to fit it.
    ProbeRun where = app.Run(L"appdir");
    ASSERT_EQ(where.results.size(), 1u) << where.output;
    const std::string folder = where.results[0]["path"];
    // The lengths are unsigned, so a folder that is too long would make the subtractions below
    // wrap round to huge values. With this limit each generated name has at least 61 characters.
    ASSERT_LT(folder.size() + 1, 200u) << "temporary folder too long for the 260-character cases";
    // sdknames that make "<folder>\<sdkname>" exactly 260 and 261 characters long.
    const std::string fits(260 - folder.size() - 1, 'f');
    // With a folder of 50 characters, fits has 209 and tooLong 210: 50 + 1 + 209 = 260 and 50 + 1
    // + 210 = 261.
    const std::string tooLong(261 - folder.size() - 1, 'g');
    // None of these libraries is put in place by the test: the lookup builds a path from the table
    // and does not need the file to exist.
    ASSERT_TRUE(app.Write(kThirdPlace, ConfigXml({{"", "acme\\acme.dll", "Acme"}, {"", fits.c_str(), "Fits"},
                                                  {"", tooLong.c_str(), "TooLong"}})));

    ProbeRun run = app.Run(L"path Acme path acme path ACME path Fits path TooLong path \"\"");
    ASSERT_EQ(run.results.size(), 6u) << run.output;
    EXPECT_EQ(run.results[0]["rc"], 0);
    EXPECT_EQ(run.results[0]["path"], folder + "\\acme\\acme.dll");
    // Names match by exact letter case, so acme and ACME miss. An empty name is an unknown vendor
    // too, with 2007 and not the 2006 of an empty table.
    for (int i : {1, 2, 5}) {
        EXPECT_EQ(run.results[i]["rc"], 2007) << i;
        EXPECT_EQ(run.results[i]["path"], "untouched") << i;
    }
    EXPECT_TRUE(run.HasLog(3, "vendorName is not support.vendorName=acme(VendorDllMgr::GetPrinterDllByVendorName)"))
        << run.LogText();
    EXPECT_EQ(run.results[3]["rc"], 0);
    // The limit is inclusive: 260 characters still pass.
    EXPECT_EQ(run.results[3]["path"].get<std::string>().size(), 260u);
    EXPECT_EQ(run.results[4]["rc"], 2008);
    // Unlike the unknown vendor, this failure does fill in the path, so callers must go by the
    // return code and not by whether the string changed.
    EXPECT_EQ(run.results[4]["path"], folder + "\\" + tooLong);
    EXPECT_TRUE(run.HasLog(4, "fullPath size is unvalid(VendorDllMgr::GetPrinterDllByVendorName)")) << run.LogText();
}

}  // namespace
