// `tolvar zip`, `tolvar unzip` and `tolvar ls` run as a user would.
#include <windows.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "zip_fixture.h"

namespace tolvar_test {
namespace {

// Each test runs the real program as a child process with root_ as its working folder, so relative
// arguments such as in\docs or wrong.txt mean files the test has put there. Exit codes, printed
// text and the files left on disk are all there is to check.
class ZipCommands : public ZipTest {
protected:
    void SetUp() override {
        app_ = appDir_.path();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // the program.
        ASSERT_TRUE(CopyBesideLibraries({L"tolvar.exe"}, app_));
    }
    ChildResult Run(const std::wstring& arguments) {
        ChildResult r = RunChild(app_ + L"\\tolvar.exe", arguments, root_.path());
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void. The output is
        // added to the failure message, since a child that did not start or hung is hard to
        // explain otherwise.
        EXPECT_TRUE(r.started && !r.timedOut) << r.output;
        std::string lines;  // the console's line ends, as a Linux tool would print them
        for (char c : r.output) if (c != '\r') lines += c;
        r.output = lines;
        return r;
    }
    // Quotes keep a path with spaces one argument. A Windows path cannot hold a quote itself, so
    // nothing needs escaping.
    static std::wstring Q(const std::wstring& path) { return L"\"" + path + L"\""; }
    TempDir appDir_;  // apart from the tree that is checked for escapes
    std::wstring app_;
};

TEST_F(ZipCommands, ZipListAndUnzipRoundTrip) {
    WriteFileBytes(root_.File(L"in\\docs\\a.txt"), "alpha");
    // The length is given because the text starts with a NUL, at which a plain literal would end.
    WriteFileBytes(root_.File(L"in\\docs\\sub\\b.bin"), std::string("\0\xFF", 2));
    ASSERT_TRUE(MakeDirs(root_.File(L"in\\docs\\empty")));
    WriteFileBytes(root_.File(L"in\\top.txt"), "top");
    const std::wstring zip = root_.File(L"archives\\made.zip");

    // The arguments lie below in\, but the names in the archive start at the last part of each:
    // docs/... and top.txt. Three files and the folders docs, docs/sub and docs/empty make the six
    // entries.
    ChildResult r = Run(L"zip " + Q(zip) + L" in\\docs in\\top.txt");
    EXPECT_EQ(r.exitCode, 0u) << r.output;
    EXPECT_NE(r.output.find("(6 entries)"), std::string::npos) << r.output;

    // Names other zip tools read: "/" between folders, an entry for every folder.
    r = Run(L"ls " + Q(zip) + L" --json");
    ASSERT_EQ(r.exitCode, 0u) << r.output;
    nlohmann::json listing = nlohmann::json::parse(r.output);
    // The comparison includes the order: files first, then the folders.
    EXPECT_EQ(listing["entries"], nlohmann::json({"docs/a.txt", "docs/sub/b.bin", "top.txt", "docs/", "docs/empty/",
                                                  "docs/sub/"}));
    EXPECT_EQ(listing.begin().key(), "archive");

    r = Run(L"unzip " + Q(zip) + L" " + Q(target()));
    EXPECT_EQ(r.exitCode, 0u) << r.output;
    EXPECT_EQ(ReadFileBytes(target() + L"\\docs\\sub\\b.bin"), std::string("\0\xFF", 2));
    EXPECT_EQ(ReadFileBytes(target() + L"\\top.txt"), "top");
    // An empty folder can only come back through an entry of its own, here docs/empty/.
    EXPECT_TRUE(PathExists(target() + L"\\docs\\empty"));
}

// A missing archive, a folder and a file that is not a zip archive are three different things
// to put right.
TEST_F(ZipCommands, TellsAMissingArchiveAFolderAndNotAZipApart) {
    WriteFileBytes(root_.File(L"plain.txt"), "not a zip archive at all");
    // A folder with the ending of an archive: the name alone must not decide which message is
    // given.
    ASSERT_TRUE(MakeDirs(root_.File(L"folder.zip")));
    const struct {
        const wchar_t* archive;
        const char* message;
    } cases[] = {
        {L"missing.zip", "cannot open the archive missing.zip: no such file (error 2)"},
        {L"folder.zip", "cannot open the archive folder.zip: is a folder"},
        {L"plain.txt", "plain.txt is not a zip archive"},
    };
    for (const auto& c : cases) {
        // Both commands have to give the same words, as text and inside the JSON error, which
        // makes twelve runs for the three cases.
        for (const std::wstring& command : {L"ls " + std::wstring(c.archive), L"unzip " + std::wstring(c.archive) + L" out"}) {
            SCOPED_TRACE(Narrow(command));
            ChildResult r = Run(command);
            EXPECT_EQ(r.exitCode, 1u) << r.output;
            EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
            r = Run(command + L" --json");
            // With exceptions turned off, text that is not JSON gives a discarded value. The next
            // check then fails and shows the output, where a throw would hide it.
            nlohmann::json doc = nlohmann::json::parse(r.output, nullptr, false);
            ASSERT_TRUE(doc.is_object()) << r.output;
            EXPECT_NE(doc["error"]["message"].get<std::string>().find(c.message), std::string::npos) << r.output;
        }
    }
    // unzip was given the relative folder out; an archive that cannot be opened must not leave it
    // behind.
    EXPECT_FALSE(PathExists(root_.File(L"out")));
}

// Extraction decodes a name flagged UTF-8 (bit 11): so does the listing.
TEST_F(ZipCommands, ListsUtf8FlaggedNamesDecodedAndControlCharactersEscaped) {
    // The literal is split before "e" because that letter is a hex digit and would be read as part
    // of \x9F.
    RawEntry flagged = MakeEntry("gr\xC3\xBC\xC3\x9F" "e.txt", "g");
    flagged.utf8Name = true;
    RawEntry reversed = MakeEntry("invoice\xE2\x80\xAEtxt.exe", "r");  // U+202E turns "exe.txt" round
    reversed.utf8Name = true;
    const std::wstring zip = Wide(PutArchive("names.zip", BuildZip({flagged, MakeEntry("ansi\xFC.txt", "a"),
                                                                    MakeEntry("bell\x1b[31m.txt", "b"), reversed})));
    ChildResult r = Run(L"ls " + Q(zip));
    EXPECT_EQ(r.exitCode, 0u) << r.output;
    // The whole output is compared, so order and line ends count too. The unflagged byte FC comes
    // out as the UTF-8 form of the same letter, while the escape character and the direction mark
    // are printed as visible text and cannot act on the terminal.
    EXPECT_EQ(r.output, "gr\xC3\xBC\xC3\x9F" "e.txt\nansi\xC3\xBC.txt\nbell\\x1b[31m.txt\ninvoice\\u202etxt.exe\n");
    r = Run(L"ls --json " + Q(zip));
    // JSON has its own escaping, so the parsed name holds the real escape character again.
    EXPECT_EQ(nlohmann::json::parse(r.output)["entries"][2], "bell\x1b[31m.txt");
}

// A name without an ANSI form is found before anything is written: the archive is not made
// (an earlier one stays as it was) and every such name is listed.
TEST_F(ZipCommands, ZipRefusesNamesWithoutAnAnsiFormBeforeWriting) {
    WriteFileBytes(root_.File(L"in\\a.txt"), "a");
    // This name and the one in the subfolder are the two to be counted; a.txt has an ANSI form and
    // shows that good names are left out of the count.
    WriteFileBytes(root_.File(L"in\\\u65e5\u672c.txt"), "b");
    WriteFileBytes(root_.File(L"in\\z\\\u0416.txt"), "c");
    const std::wstring zip = root_.File(L"kept.zip");
    WriteFileBytes(zip, "the earlier archive");
    ChildResult r = Run(L"zip " + Q(zip) + L" in");
    EXPECT_EQ(r.exitCode, 1u) << r.output;
    EXPECT_NE(r.output.find("2 name(s) have no form in the ANSI code page"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(Narrow(L"\u65e5\u672c.txt")), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(Narrow(L"\u0416.txt")), std::string::npos) << r.output;
    EXPECT_EQ(ReadFileBytes(zip), "the earlier archive");
    // The temporary file beside the archive must be absent as well, not just the archive
    // unchanged.
    EXPECT_FALSE(PathExists(zip + L".part"));

    r = Run(L"zip --json " + Q(root_.File(L"new.zip")) + L" in");
    nlohmann::json doc = nlohmann::json::parse(r.output, nullptr, false);
    ASSERT_TRUE(doc.is_object()) << r.output;
    EXPECT_EQ(doc["unstorable"].size(), 2u);
    EXPECT_TRUE(doc["error"].contains("code"));
    EXPECT_FALSE(PathExists(root_.File(L"new.zip")));
}

TEST_F(ZipCommands, ARefusedEntryRefusesTheArchiveBeforeAnythingIsWritten) {
    // The good entry stands first on purpose: a tool that checks names one at a time while
    // extracting would already have written ok.txt. Two bad names follow, to show that the report
    // does not end at the first.
    const std::string zip = PutArchive("evil.zip", BuildZip({MakeEntry("ok.txt", "ok"), MakeEntry("..\\escaped.txt", "x"),
                                                            MakeEntry("a/NUL.txt", "n")}));
    ChildResult r = Run(L"unzip " + Q(Wide(zip)) + L" " + Q(target()));
    EXPECT_EQ(r.exitCode, 1u);
    EXPECT_NE(r.output.find("refused ..\\escaped.txt: the name leads out of the target folder"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("refused a/NUL.txt: "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("nothing was written"), std::string::npos) << r.output;
    EXPECT_FALSE(PathExists(target() + L"\\ok.txt")) << "an entry was written before the refusal";
    EXPECT_EQ(WrittenOutside(), std::vector<std::wstring>{});

    r = Run(L"unzip " + Q(Wide(zip)) + L" " + Q(target()) + L" --json");
    EXPECT_EQ(r.exitCode, 1u);
    nlohmann::json result = nlohmann::json::parse(r.output);
    EXPECT_EQ(result["ok"], false);
    // In the raw string the doubled backslash is a JSON escape, so the name holds a single one.
    // Comparing the whole object also rules out further keys.
    EXPECT_EQ(result["refused"][0], nlohmann::json::parse(R"({"name":"..\\escaped.txt","reason":"the name leads out of the target folder"})"));
    // An empty array, not a missing key: a script can loop over it without a special case.
    EXPECT_EQ(result["written"], nlohmann::json::array());
    EXPECT_TRUE(result["error"]["message"].is_string());
}

// A failure the names cannot show (here a wrong password on the second entry) comes in words,
// with the library's code after them, and names what was written before it.
TEST_F(ZipCommands, AFailureDuringExtractionNamesWhatWasWritten) {
    RawEntry locked = MakeEntry("locked.txt", "behind a password");
    locked.password = "pass phrase";
    // The unencrypted entry comes first, so something has been written by the time the password
    // fails.
    const std::wstring zip = Wide(PutArchive("half.zip", BuildZip({MakeEntry("first.txt", "1"), locked})));
    WriteFileBytes(root_.File(L"wrong.txt"), "not the phrase\n");
    ChildResult r = Run(L"unzip " + Q(zip) + L" " + Q(target()) + L" --password-file wrong.txt");
    EXPECT_EQ(r.exitCode, 1u) << r.output;
    // Ends at the minus sign, so the test asks for a negative code without fixing which one.
    EXPECT_NE(r.output.find("wrong password (error -"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("written before it stopped (they stay):\n  first.txt"), std::string::npos) << r.output;
    // The name of an internal function belongs in the log, not in what the user reads.
    EXPECT_EQ(r.output.find("DoExtractCurFile"), std::string::npos) << r.output;
    EXPECT_FALSE(PathExists(target() + L"\\locked.txt"));

    // A new target for each run, because first.txt from the run before stays in the old one.
    r = Run(L"unzip " + Q(zip) + L" " + Q(target() + L"2") + L" --password-file wrong.txt --json");
    nlohmann::json doc = nlohmann::json::parse(r.output, nullptr, false);
    ASSERT_TRUE(doc.is_object()) << r.output;
    EXPECT_EQ(doc["written"], nlohmann::json({"first.txt"}));
    EXPECT_TRUE(doc["error"]["code"].is_number_integer()) << r.output;

    // No password at all is told apart from a wrong one, and the message names the option to use.
    r = Run(L"unzip " + Q(zip) + L" " + Q(target() + L"3"));
    EXPECT_NE(r.output.find("the archive is encrypted: give its password with --password-file"), std::string::npos)
        << r.output;
}

TEST_F(ZipCommands, PasswordsComeFromAFileOnly) {
    RawEntry locked = MakeEntry("locked.txt", "behind a password");
    locked.password = "pass phrase";
    const std::wstring zip = Wide(PutArchive("locked.zip", BuildZip({locked})));
    // The line end is not part of the password, CR included. The wrong file differs by one
    // character just before its line end, so a match on the beginning alone would be noticed.
    WriteFileBytes(root_.File(L"right.txt"), "pass phrase\r\n");
    WriteFileBytes(root_.File(L"wrong.txt"), "pass phrase!\n");

    // Each spelling is a usage error, exit code 2; a password that does not open the entry, or a
    // password file that is missing, gives 1.
    for (const wchar_t* option : {L"--password pass", L"--password=pass", L"-P pass"}) {
        ChildResult r = Run(L"unzip " + Q(zip) + L" " + Q(target()) + L" " + option);
        EXPECT_EQ(r.exitCode, 2u) << r.output;
        EXPECT_NE(r.output.find("use --password-file"), std::string::npos) << r.output;
    }
    ChildResult r = Run(L"unzip " + Q(zip) + L" " + Q(target()) + L" --password-file wrong.txt");
    EXPECT_EQ(r.exitCode, 1u) << r.output;
    EXPECT_FALSE(PathExists(target() + L"\\locked.txt"));
    r = Run(L"unzip " + Q(zip) + L" " + Q(target()) + L" --password-file missing.txt");
    EXPECT_EQ(r.exitCode, 1u) << r.output;
    // The form with "=" has to work like the one with a space. It uses the same target as the
    // failed runs, which must not stand in its way.
    r = Run(L"unzip " + Q(zip) + L" " + Q(target()) + L" --password-file=right.txt");
    EXPECT_EQ(r.exitCode, 0u) << r.output;
    EXPECT_EQ(ReadFileBytes(target() + L"\\locked.txt"), "behind a password");
}

TEST_F(ZipCommands, UsageErrors) {
    // Too few arguments, none, too many, and an unknown option. None of the named archives exists,
    // so code 2 instead of 1 shows that the arguments are judged before a file is opened.
    for (const wchar_t* arguments : {L"zip only.zip", L"unzip only.zip", L"ls", L"ls a.zip b.zip", L"unzip a b --bogus"}) {
        ChildResult r = Run(arguments);
        EXPECT_EQ(r.exitCode, 2u) << Narrow(arguments) << ": " << r.output;
        EXPECT_NE(r.output.find("usage: tolvar"), std::string::npos) << r.output;
    }
    ChildResult r = Run(L"unzip --help");
    // Help that was asked for is a success, unlike the usage text after a mistake.
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_NE(r.output.find("--password-file"), std::string::npos);
}

}  // namespace
}  // namespace tolvar_test
