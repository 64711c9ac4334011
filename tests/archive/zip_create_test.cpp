// ZipHelper (AddFile, AddDir, ToZip, GetZipFileNameList) and ZipCompress's listing, zipping
// and size functions, read back through the library's own extraction.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "core/win_handles.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "tolvar/archive/zip_helper.h"
#include "zip_fixture.h"

namespace tolvar_test {
namespace {

using Names = std::vector<std::string>;

// Gives each test a small source tree: names written out of order, a subfolder, an empty file,
// binary content and a name beyond ASCII. The functions under test take narrow ANSI paths, so
// SourceA and ZipPath convert, while the checks on disk use the wide ones.
class ZipCreate : public ZipTest {
protected:
    ZipCreate() {
        source_ = root_.File(L"src");
        WriteFileBytes(source_ + L"\\b.txt", "bee");
        WriteFileBytes(source_ + L"\\a.txt", "ay");
        // The explicit length keeps the leading NUL. 4 + 100000 bytes is the size GetZipFileSize
        // is asked for further down.
        WriteFileBytes(source_ + L"\\sub\\deep.bin", std::string("\0\1\2\3", 4) + std::string(100000, 'z'));
        WriteFileBytes(source_ + L"\\sub\\empty.txt", "");
        WriteFileBytes(source_ + L"\\caf\u00e9.txt", "non-ASCII name");
    }
    std::string SourceA(const std::wstring& relative = L"") const {
        return Ansi(relative.empty() ? source_ : source_ + L"\\" + relative);
    }
    // Only forms the path; the archive itself is left for the code under test to make.
    std::string ZipPath(const std::string& name) { return Ansi(root_.File(L"archives\\" + Wide(name))); }
    // Starts from an empty list because GetZipFileNameList adds to what it is given.
    static Names List(const std::string& zip) {
        Names names;
        EXPECT_TRUE(ZipHelper().GetZipFileNameList(zip, names));
        return names;
    }
    std::wstring source_;
};

TEST_F(ZipCreate, NothingRecordedWritesNothing) {
    const std::string zip = ZipPath("none.zip");
    EXPECT_FALSE(ZipHelper().ToZip(zip));
    EXPECT_FALSE(PathExists(Wide(zip)));
}

// Names are relative to the top folder, entries come in byte order of the full paths, a
// name beyond ASCII is kept (as ANSI), and the bytes come back unchanged.
TEST_F(ZipCreate, AddDirRoundTrip) {
    const std::string zip = ZipPath("dir.zip");
    ZipHelper helper;
    // Without a prefix the names start below the added folder.
    ASSERT_TRUE(helper.AddDir(SourceA(), nullptr).ToZip(zip));
    // The separators stay backslashes, and the folder sub gets no entry of its own.
    EXPECT_EQ(List(zip), (Names{"a.txt", "b.txt", "caf\xE9.txt", "sub\\deep.bin", "sub\\empty.txt"}));

    ASSERT_TRUE(ZipCompress::UnCompress(zip.c_str(), TargetA().c_str(), nullptr, nullptr));
    for (const wchar_t* name : {L"a.txt", L"b.txt", L"caf\u00e9.txt", L"sub\\deep.bin", L"sub\\empty.txt"}) {
        EXPECT_EQ(ReadFileBytes(target() + L"\\" + name), ReadFileBytes(source_ + L"\\" + name)) << Narrow(name);
    }
    // The time stamp survives, to the two seconds an MS-DOS time can tell.
    WIN32_FILE_ATTRIBUTE_DATA before, after;
    ASSERT_TRUE(GetFileAttributesExW((source_ + L"\\a.txt").c_str(), GetFileExInfoStandard, &before));
    ASSERT_TRUE(GetFileAttributesExW((target() + L"\\a.txt").c_str(), GetFileExInfoStandard, &after));
    const auto ticks = [](const FILETIME& t) { return (static_cast<long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    // File times count in steps of 100 ns, so 20000000 is two seconds. The absolute value allows
    // rounding in either direction.
    EXPECT_LE(std::llabs(ticks(before.ftLastWriteTime) - ticks(after.ftLastWriteTime)), 20000000LL);

    // With a prefix, that many characters are cut from the full path.
    const std::string rootA = Ansi(root_.path()) + "\\";
    const std::string withPrefix = ZipPath("prefix.zip");
    ASSERT_TRUE(ZipHelper().AddDir(SourceA(L"sub"), rootA.c_str()).ToZip(withPrefix));
    EXPECT_EQ(List(withPrefix), (Names{"src\\sub\\deep.bin", "src\\sub\\empty.txt"}));
}

TEST_F(ZipCreate, AddFileNamesAndMissingFiles) {
    const std::string zip = ZipPath("files.zip");
    ZipHelper helper;
    // The source path identifies a recorded file: the second call for a.txt changes its name in
    // the archive and adds no second entry.
    helper.AddFile(SourceA(L"a.txt"), "first")
        .AddFile(SourceA(L"a.txt"), "renamed")             // the later name wins
        .AddFile(SourceA(L"b.txt"), "")                    // its own name
        .AddFile(SourceA(L"missing.txt"), "missing.txt")   // left out, no failure
        .AddFile(SourceA(L"sub\\deep.bin"), nullptr)       // not recorded
        .AddFile("", "empty");
    ASSERT_TRUE(helper.ToZip(zip));
    // The order follows the source paths, a.txt before b.txt, although "renamed" sorts after
    // "b.txt".
    EXPECT_EQ(List(zip), (Names{"renamed", "b.txt"}));
}

TEST_F(ZipCreate, ListingsKeepOrSkipFoldersAndDotNames) {
    const std::string zip = PutArchive("mixed.zip", BuildZip({MakeEntry("folder/"), MakeEntry("folder/x.txt", "x"),
                                                              MakeEntry(".hidden", "h"), MakeEntry("y.txt", "y")}));
    // The name already in the list shows the difference between the two functions: this one
    // appends, while GetFileList below clears the list first.
    Names names = {"kept"};
    EXPECT_TRUE(ZipHelper().GetZipFileNameList(zip, names));
    EXPECT_EQ(names, (Names{"kept", "folder/", "folder/x.txt", ".hidden", "y.txt"}));
    names = {"cleared"};
    EXPECT_TRUE(ZipCompress::GetFileList(zip.c_str(), names));
    // GetFileList leaves out the folder entry and the name that starts with a dot.
    EXPECT_EQ(names, (Names{"folder/x.txt", "y.txt"}));
    {
        LogCapture log;
        const std::string unnamed = PutArchive("unnamed.zip", BuildZip({MakeEntry("", "e"), MakeEntry("z.txt", "z")}));
        EXPECT_TRUE(ZipCompress::GetFileList(unnamed.c_str(), names));
        // An entry without a name is logged and passed over; it does not end the listing.
        EXPECT_EQ(names, Names{"z.txt"});
        EXPECT_TRUE(log.Contains(L"Current file info is empty(ZipCompress::GetFileList)"));
    }

    LogCapture log;
    const std::string bad = PutArchive("bad.zip", "PK not really");
    EXPECT_FALSE(ZipHelper().GetZipFileNameList(bad, names));
    EXPECT_TRUE(log.Contains(L"GetZipFileNameList unzOpen fail: " + Wide(bad) + L"(ZipHelper::GetZipFileNameList)"));
    EXPECT_FALSE(ZipCompress::GetFileList(bad.c_str(), names));
    // The list is emptied even when the archive cannot be opened, so names from an earlier call
    // cannot be taken for this one's.
    EXPECT_TRUE(names.empty());

    // A name longer than the 260-byte buffer arrives cut, never unterminated.
    const std::string zipLong = PutArchive("long.zip", BuildZip({MakeEntry(std::string(400, 'L'), "l")}));
    names.clear();
    EXPECT_TRUE(ZipHelper().GetZipFileNameList(zipLong, names));
    // 400 characters go in and 260 come out, and the call still reports success.
    EXPECT_EQ(names, (Names{std::string(260, 'L')}));
}

TEST_F(ZipCreate, ZipingFilesTakesExistingFilesOnly) {
    // The folder and the missing path are skipped without failing the call. The files are stored
    // under their bare names, so deep.bin loses its folder.
    std::list<std::string> paths = {SourceA(L"b.txt"), SourceA(L"sub"), SourceA(L"nope.txt"), SourceA(L"sub\\deep.bin")};
    std::string zip = ZipPath("list.zip");
    ASSERT_TRUE(ZipCompress::ZipingFiles(paths, zip));
    EXPECT_EQ(List(zip), (Names{"b.txt", "deep.bin"}));
    std::list<std::string> none = {SourceA(L"nope.txt")};
    std::string zipNone = ZipPath("nothing.zip");
    // With no existing file left there is nothing to zip, and that is a failure.
    EXPECT_FALSE(ZipCompress::ZipingFiles(none, zipNone));
}

TEST_F(ZipCreate, ToZipFailures) {
    LogCapture log;
    ZipHelper helper;
    // One existing file is recorded, so the failure below comes from the target path and not from
    // an empty list.
    helper.AddFile(SourceA(L"a.txt"), "");
    const std::string nowhere = Ansi(root_.File(L"no\\such\\folder\\x.zip"));
    EXPECT_FALSE(helper.ToZip(nowhere));
    EXPECT_TRUE(log.Contains(L"error occurred opening " + Wide(nowhere) + L"(ZipHelper::ToZip)"));
}

TEST_F(ZipCreate, GetZipFileSize) {
    EXPECT_EQ(ZipCompress::GetZipFileSize(SourceA(L"sub\\deep.bin")), 100004);
    EXPECT_EQ(ZipCompress::GetZipFileSize(SourceA(L"sub\\empty.txt")), 0);
    LogCapture log;
    // An empty file and a missing one both give 0; only the log line tells them apart, and there
    // must be exactly one.
    EXPECT_EQ(ZipCompress::GetZipFileSize(SourceA(L"missing")), 0);
    ASSERT_EQ(log.Lines().size(), 1u);
    // Only the start is compared, because the error text after it is left open.
    EXPECT_EQ(log.Lines()[0].rfind(L"stat failed: -1 error: ", 0), 0u) << Narrow(log.Lines()[0]);

    // 3 GiB, sparse: beyond the 32-bit size, so the stat fails rather than lie.
    const std::wstring huge = root_.File(L"huge.bin");
    VxTolvar::win::UniqueFile file(
        CreateFileW(huge.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.valid());
    DWORD ignored = 0;
    // The result is ignored: sparse storage only saves disk space, and the test depends on the
    // size being set, which is checked separately.
    DeviceIoControl(file.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER size;
    // 3221225472 bytes, above the signed 32-bit limit of 2147483647.
    size.QuadPart = 3LL << 30;
    const bool sized = SetFilePointerEx(file.get(), size, nullptr, FILE_BEGIN) && SetEndOfFile(file.get());
    // The file was opened without sharing, so an open handle could make the size query fail for
    // the wrong reason.
    file.reset();  // closed before the size is asked for
    ASSERT_TRUE(sized);
    EXPECT_EQ(ZipCompress::GetZipFileSize(Ansi(huge)), 0);
    DeleteFileW(huge.c_str());
}

}  // namespace
}  // namespace tolvar_test
