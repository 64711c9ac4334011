// Where an archive is and what it holds, as careful readers find it: the end record whose
// comment reaches the end of the file (not a decoy inside the comment), zip64 end records
// with and without bytes before the archive, the empty archive, and an end record that counts
// fewer entries than its directory holds. Extraction and both listings agree on each layout.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "tolvar/archive/zip_helper.h"
#include "zip_fixture.h"

namespace tolvar_test {
namespace {

using Names = std::vector<std::string>;

RawEntry File(const std::string& name, const std::string& data) {
    RawEntry e;
    e.name = name;
    e.data = data;
    return e;
}

const std::vector<RawEntry> kReal = {File("real.txt", "the real entry"), File("sub/more.txt", "more")};
const std::vector<RawEntry> kDecoy = {File("decoy.txt", "a decoy")};
// Something a self-extracting program might start with; long enough to move every offset.
const std::string kStub = "MZ" + std::string(5000, '\x90') + "#!/bin/sh\nexit 0\n";

ZipLayout Zip64() {
    ZipLayout layout;
    layout.zip64End = true;
    return layout;
}

// What each function made of one archive.
struct Outcome {
    bool extracted;
    std::vector<std::wstring> tree;
    bool nameListOk;
    Names nameList;
    bool fileListOk;
    Names fileList;
};

class ZipLayoutTest : public ZipTest {
protected:
    Outcome Read(const std::string& bytes) {
        const std::string zip = PutArchive("t" + std::to_string(++count_) + ".zip", bytes);
        RemoveTree(target());
        MakeDirs(target());
        Outcome out;
        out.extracted = ZipCompress::UnCompress(zip.c_str(), TargetA().c_str(), nullptr, nullptr);
        out.tree = ListTree(target());
        out.nameList = {"kept"};  // the listing appends
        out.nameListOk = ZipHelper().GetZipFileNameList(zip, out.nameList);
        out.fileListOk = ZipCompress::GetFileList(zip.c_str(), out.fileList);
        return out;
    }
    int count_ = 0;
};

// The real archive's entries, and nothing of the decoy's.
void ExpectReal(const char* what, const Outcome& out) {
    SCOPED_TRACE(what);
    EXPECT_TRUE(out.extracted);
    EXPECT_EQ(out.tree, (std::vector<std::wstring>{L"real.txt", L"sub", L"sub\\more.txt"}));
    EXPECT_TRUE(out.nameListOk);
    EXPECT_EQ(out.nameList, (Names{"kept", "real.txt", "sub/more.txt"}));
    EXPECT_TRUE(out.fileListOk);
    EXPECT_EQ(out.fileList, (Names{"real.txt", "sub/more.txt"}));
}

// A comment holding a whole second archive: its end record is either the last thing in the
// file (both records then reach the end, and the one in the other's comment is comment
// text) or followed by more comment; a zip64 decoy is comment text just the same.
TEST_F(ZipLayoutTest, AnEndRecordInsideTheCommentLoses) {
    struct Case {
        const char* what;
        std::string comment;
    };
    const Case cases[] = {
        {"the decoy ends the comment", BuildZip(kDecoy)},
        {"text follows the decoy", BuildZip(kDecoy) + "and some words after it"},
        {"a zip64 decoy", BuildZip(kDecoy, Zip64())},
        {"a zip64 decoy after a stub", BuildZip(kDecoy, [] {
             ZipLayout layout = Zip64();
             layout.prefix = "stub";
             return layout;
         }())},
        {"a bare signature", std::string("PK\x05\x06", 4) + std::string(18, '\0')},
    };
    for (const Case& c : cases) {
        ZipLayout layout;
        layout.comment = c.comment;
        ExpectReal(c.what, Read(BuildZip(kReal, layout)));
    }
}

// No end record whose comment length reaches the end of the file: no archive, refused by
// every function (and nothing written).
TEST_F(ZipLayoutTest, NoEndRecordThatAgreesIsARefusal) {
    struct Case {
        const char* what;
        ZipLayout layout;
    };
    ZipLayout trailing;
    trailing.trailing = "bytes after the end record";
    ZipLayout longer;
    longer.comment = "short";
    longer.commentLength = 40;
    ZipLayout shorter;
    shorter.comment = "a comment longer than it says";
    shorter.commentLength = 3;
    ZipLayout decoyAfter;  // only the decoy's record is whole, and it does not reach the end
    decoyAfter.trailing = BuildZip(kDecoy) + "x";
    const Case cases[] = {
        {"bytes after the end record", trailing},
        {"a comment length past the end", longer},
        {"a comment length short of the end", shorter},
        {"a decoy after the end record", decoyAfter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        const Outcome out = Read(BuildZip(kReal, c.layout));
        EXPECT_FALSE(out.extracted);
        EXPECT_EQ(out.tree, std::vector<std::wstring>{});
        EXPECT_FALSE(out.nameListOk);
        EXPECT_FALSE(out.fileListOk);
        bool logged = false;
        for (const std::wstring& line : log.Lines()) logged |= line.rfind(L"GetZipFileNameList unzOpen fail: ", 0) == 0;
        EXPECT_TRUE(logged);
    }
}

// A self-extracting program or a script before the archive: its offsets count from its own
// start, for the zip64 locator as for the end record.
TEST_F(ZipLayoutTest, Zip64AndBytesBeforeTheArchive) {
    struct Case {
        const char* what;
        ZipLayout layout;
    };
    ZipLayout prefixed;
    prefixed.prefix = kStub;
    ZipLayout zip64Prefixed = Zip64();
    zip64Prefixed.prefix = kStub;
    ZipLayout zip64Commented = Zip64();
    zip64Commented.prefix = kStub;
    zip64Commented.comment = "made by a script";
    const Case cases[] = {
        {"a prefix", prefixed},
        {"zip64", Zip64()},
        {"zip64 after a prefix", zip64Prefixed},
        {"zip64 after a prefix, with a comment", zip64Commented},
    };
    for (const Case& c : cases) ExpectReal(c.what, Read(BuildZip(kReal, c.layout)));
}

// The end record alone is an archive with no entries: extraction writes nothing and succeeds,
// the listings succeed and add nothing. So does the same after a prefix.
TEST_F(ZipLayoutTest, TheEmptyArchive) {
    ASSERT_EQ(BuildZip({}).size(), 22u);
    ZipLayout prefixed;
    prefixed.prefix = kStub;
    for (const std::string& bytes : {BuildZip({}), BuildZip({}, prefixed), BuildZip({}, Zip64())}) {
        SCOPED_TRACE(bytes.size());
        LogCapture log;
        const Outcome out = Read(bytes);
        EXPECT_TRUE(out.extracted);
        EXPECT_EQ(out.tree, std::vector<std::wstring>{});
        EXPECT_TRUE(out.nameListOk);
        EXPECT_EQ(out.nameList, Names{"kept"});
        EXPECT_TRUE(out.fileListOk);
        EXPECT_EQ(out.fileList, Names{});
        for (const auto& entry : log.Entries()) EXPECT_NE(entry.level, LOG_LEVEL_ERROR) << entry.line;
    }
}

// An end record that counts fewer entries than the directory holds: the directory is
// followed, every entry is written, and each function says that the two disagree.
TEST_F(ZipLayoutTest, AnEndRecordThatCountsFewerEntries) {
    for (long long declared : {0LL, 1LL}) {
        SCOPED_TRACE(declared);
        for (bool zip64 : {false, true}) {
            LogCapture log;
            ZipLayout layout = zip64 ? Zip64() : ZipLayout{};
            layout.declaredCount = declared;
            ExpectReal(zip64 ? "zip64" : "plain", Read(BuildZip(kReal, layout)));
            const std::wstring says = L" the end record counts " + std::to_wstring(declared) +
                                      L" entries, the central directory holds 2: all 2 are read";
            EXPECT_TRUE(log.Contains(LOG_LEVEL_INFO, L"DoExtract" + says + L"(`anonymous-namespace'::DoExtract)"));
            EXPECT_TRUE(log.Contains(LOG_LEVEL_INFO, L"GetZipFileNameList" + says + L"(ZipHelper::GetZipFileNameList)"));
            EXPECT_TRUE(log.Contains(LOG_LEVEL_INFO, L"GetFileList" + says + L"(ZipCompress::GetFileList)"));
        }
    }
}

// 16-bit counts wrap: an archive of more than 65535 entries written without zip64 still
// gives every entry.
TEST_F(ZipLayoutTest, AWrappedCountGivesEveryEntry) {
    std::vector<RawEntry> entries;
    for (int i = 0; i < 65536 + 3; ++i) {
        RawEntry e = File("e" + std::to_string(i), "");
        e.method = 0;
        entries.push_back(e);
    }
    const std::string zip = PutArchive("wrapped.zip", BuildZip(entries));
    Names names;
    ASSERT_TRUE(ZipCompress::GetFileList(zip.c_str(), names));
    ASSERT_EQ(names.size(), entries.size());
    EXPECT_EQ(names.back(), "e65538");
}

}  // namespace
}  // namespace tolvar_test
