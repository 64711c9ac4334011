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

// Runs a copy of tolvar.exe as a child process and judges it by exit code, output and the files it
// leaves. In these tests 0 means success, 1 an operation that failed or refused an entry, and 2 a
// wrong command line.
class ZipCommands : public ZipTest {
protected:
    void SetUp() override {
        app_ = appDir_.path();
        ASSERT_TRUE(CopyBesideLibraries({L"tolvar.exe"}, app_));
    }
    // The child gets the test's root folder as its directory, which lets tests pass relative names
    // such as in\docs or wrong.txt.
    ChildResult Run(const std::wstring& arguments) {
        ChildResult r = RunChild(app_ + L"\\tolvar.exe", arguments, root_.path());
        // EXPECT rather than ASSERT, because ASSERT needs a function returning void; the caller's
        // own checks still run after a failure.
        EXPECT_TRUE(r.started && !r.timedOut) << r.output;
        return r;
    }
    static std::wstring Q(const std::wstring& path) { return L"\"" + path + L"\""; }
    TempDir appDir_;  // apart from the tree that is checked for escapes
    std::wstring app_;
};

TEST_F(ZipCommands, ZipListAndUnzipRoundTrip) {
    WriteFileBytes(root_.File(L"in\\docs\\a.txt"), "alpha");
    // The explicit length keeps the leading NUL; built from the bare literal, the string would be
    // empty.
    WriteFileBytes(root_.File(L"in\\docs\\sub\\b.bin"), std::string("\0\xFF", 2));
    WriteFileBytes(root_.File(L"in\\top.txt"), "top");
    const std::wstring zip = root_.File(L"archives\\made.zip");

    // A folder argument contributes its own name but not its parent's, so in\docs\a.txt is listed
    // as docs\a.txt. The count of 3 covers the files, not the folders docs and sub.
    ChildResult r = Run(L"zip " + Q(zip) + L" in\\docs in\\top.txt");
    EXPECT_EQ(r.exitCode, 0u) << r.output;
    EXPECT_NE(r.output.find("(3 entries)"), std::string::npos) << r.output;

    r = Run(L"ls " + Q(zip) + L" --json");
    ASSERT_EQ(r.exitCode, 0u) << r.output;
    nlohmann::json listing = nlohmann::json::parse(r.output);
    EXPECT_EQ(listing["entries"], nlohmann::json({"docs\\a.txt", "docs\\sub\\b.bin", "top.txt"}));
    EXPECT_EQ(listing.begin().key(), "archive");

    r = Run(L"unzip " + Q(zip) + L" " + Q(target()));
    EXPECT_EQ(r.exitCode, 0u) << r.output;
    EXPECT_EQ(ReadFileBytes(target() + L"\\docs\\sub\\b.bin"), std::string("\0\xFF", 2));
    EXPECT_EQ(ReadFileBytes(target() + L"\\top.txt"), "top");

    // A text file is no archive: the command line is right but the listing fails, hence 1 and not
    // 2.
    r = Run(L"ls " + Q(root_.File(L"in\\top.txt")));
    EXPECT_EQ(r.exitCode, 1u) << r.output;
}

TEST_F(ZipCommands, ARefusedEntryIsNamedWithItsReason) {
    // One good entry beside the bad one: a single refusal is enough to make the exit code 1.
    const std::string zip = PutArchive("evil.zip", BuildZip({MakeEntry("ok.txt", "ok"), MakeEntry("..\\escaped.txt", "x")}));
    ChildResult r = Run(L"unzip " + Q(Wide(zip)) + L" " + Q(target()));
    EXPECT_EQ(r.exitCode, 1u);
    EXPECT_NE(r.output.find("refused ..\\escaped.txt: the name leads out of the target folder"), std::string::npos)
        << r.output;
    EXPECT_EQ(WrittenOutside(), std::vector<std::wstring>{});

    r = Run(L"unzip " + Q(Wide(zip)) + L" " + Q(target()) + L" --json");
    EXPECT_EQ(r.exitCode, 1u);
    nlohmann::json result = nlohmann::json::parse(r.output);
    EXPECT_EQ(result["ok"], false);
    // Comparing the whole array also shows that ok.txt is not reported as refused.
    EXPECT_EQ(result["refused"], nlohmann::json::parse(R"([{"name":"..\\escaped.txt","reason":"the name leads out of the target folder"}])"));
}

TEST_F(ZipCommands, PasswordsComeFromAFileOnly) {
    RawEntry locked = MakeEntry("locked.txt", "behind a password");
    locked.password = "pass phrase";
    const std::wstring zip = Wide(PutArchive("locked.zip", BuildZip({locked})));
    // The file ends in CR LF and must still unlock the entry, so the line end can't count as part
    // of the password. The wrong file differs by its "!".
    WriteFileBytes(root_.File(L"right.txt"), "pass phrase\r\n");
    WriteFileBytes(root_.File(L"wrong.txt"), "pass phrase!\n");

    // Each spelling of a password on the command line is turned down as a usage error that points
    // to the file option.
    for (const wchar_t* option : {L"--password pass", L"--password=pass", L"-P pass"}) {
        ChildResult r = Run(L"unzip " + Q(zip) + L" " + Q(target()) + L" " + option);
        EXPECT_EQ(r.exitCode, 2u) << r.output;
        EXPECT_NE(r.output.find("use --password-file"), std::string::npos) << r.output;
    }
    // The failing runs come before the right password, while locked.txt can't yet exist in the
    // target; afterwards the absence check would mean nothing.
    ChildResult r = Run(L"unzip " + Q(zip) + L" " + Q(target()) + L" --password-file wrong.txt");
    EXPECT_EQ(r.exitCode, 1u) << r.output;
    EXPECT_FALSE(PathExists(target() + L"\\locked.txt"));
    r = Run(L"unzip " + Q(zip) + L" " + Q(target()) + L" --password-file missing.txt");
    EXPECT_EQ(r.exitCode, 1u) << r.output;
    r = Run(L"unzip " + Q(zip) + L" " + Q(target()) + L" --password-file right.txt");
    EXPECT_EQ(r.exitCode, 0u) << r.output;
    EXPECT_EQ(ReadFileBytes(target() + L"\\locked.txt"), "behind a password");
}

TEST_F(ZipCommands, UsageErrors) {
    // Too few arguments, none, too many, and an unknown option. The archives named here are never
    // created, yet the code is 2, not 1.
    for (const wchar_t* arguments : {L"zip only.zip", L"unzip only.zip", L"ls", L"ls a.zip b.zip", L"unzip a b --bogus"}) {
        ChildResult r = Run(arguments);
        EXPECT_EQ(r.exitCode, 2u) << Narrow(arguments) << ": " << r.output;
        EXPECT_NE(r.output.find("usage: tolvar"), std::string::npos) << r.output;
    }
    // Asking for help is no error, even with the archive and target left out.
    ChildResult r = Run(L"unzip --help");
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_NE(r.output.find("--password-file"), std::string::npos);
}

}  // namespace
}  // namespace tolvar_test
