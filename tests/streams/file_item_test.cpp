// File-item records and list files, the directory scan and HandleSimpleFile.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "support/temp_dir.h"
#include "support/wine.h"
#include "tolvar/streams/binary_stream.h"
#include "tolvar/streams/file_item.h"
#include "tolvar/streams/memory_stream.h"

using namespace VxTolvar;
using tolvar_test::TempDir;
using tolvar_test::WriteFileBytes;

namespace {

static_assert(!std::is_copy_constructible<HandleSimpleFile>::value, "the stream has one owner");

// An item with a value in nearly every field. The size needs more than 32 bits, so a truncated one
// is noticed. The paths have 8 and 11 characters, and the size formulas below use these numbers;
// change both together.
SimpleFileItem Sample() {
    SimpleFileItem item;
    item.IsFile = 1;
    item.BasePath = L"C:\\data\\";
    item.RelativeName = L"sub\\f\u00fcr.txt";
    item.FileSize = 0x123456789LL;
    item.Attributes = FILE_ATTRIBUTE_ARCHIVE;
    item.ScanResult = -1;
    item.CreationTime = {1, 2};
    item.LastAccessTime = {3, 4};
    item.LastWriteTime = {5, 6};
    item.Recurse = 1;
    return item;
}

// Compares values member by member, since the item holds strings: a plain memory compare would
// look at their internal pointers and at padding, which differ between equal items.
bool Same(const SimpleFileItem& a, const SimpleFileItem& b) {
    return a.IsFile == b.IsFile && a.BasePath == b.BasePath && a.RelativeName == b.RelativeName &&
           a.FileSize == b.FileSize && a.Attributes == b.Attributes && a.ScanResult == b.ScanResult &&
           a.Reserved == b.Reserved && a.CreationTime.dwLowDateTime == b.CreationTime.dwLowDateTime &&
           a.CreationTime.dwHighDateTime == b.CreationTime.dwHighDateTime &&
           a.LastAccessTime.dwLowDateTime == b.LastAccessTime.dwLowDateTime &&
           a.LastWriteTime.dwHighDateTime == b.LastWriteTime.dwHighDateTime && a.Recurse == b.Recurse;
}

TEST(SimpleFileItemTest, RecordSizeRoundTripAssignAndFullPath) {
    SimpleFileItem empty;
    EXPECT_EQ(empty.IsFile, 0);
    EXPECT_EQ(empty.FileSize, 0);
    MemoryrStream record;
    empty.SaveToStream(record);
    // Both strings are empty and still take a 4-byte length each. The other fields take 52 bytes:
    // 4 for IsFile, 8 for the size, 12 for attributes, scan result and reserved, 24 for three
    // times and 4 for Recurse.
    EXPECT_EQ(record.Size(), 60);

    SimpleFileItem item = Sample();
    MemoryrStream stream;
    item.SaveToStream(stream);
    // Each character of the two paths adds two bytes to the fixed 60, which gives 98 here.
    EXPECT_EQ(stream.Size(), 60 + 2 * (8 + 11));
    stream.Seek(0, SeekBegin);
    SimpleFileItem back;
    back.LoadFromStream(stream);
    EXPECT_TRUE(Same(back, item));

    SimpleFileItem assigned;
    assigned.Assign(item);
    EXPECT_TRUE(Same(assigned, item));
    EXPECT_EQ(item.FullPathName(), L"C:\\data\\sub\\f\u00fcr.txt");

    // A truncated record leaves the item as it was.
    std::string bytes = stream.ToString();
    // Just the final byte is missing, so both strings can still be decoded in full. This is the
    // hardest case for leaving the item alone: a loader that filled the item field by field would
    // already have replaced RelativeName.
    MemoryrStream cut(bytes.data(), static_cast<int>(bytes.size() - 1));
    cut.Seek(0, SeekBegin);
    SimpleFileItem untouched = Sample();
    untouched.RelativeName = L"keep";
    untouched.LoadFromStream(cut);
    EXPECT_EQ(untouched.RelativeName, L"keep");
}

TEST(SimpleFileItemTest, ListFileReadsEveryRecordOrNothing) {
    MemoryrStream file;
    // A list is a 32-bit count followed by the records back to back, so this number must match the
    // SaveToStream calls below.
    StreamWriter(file).WriteUInt32(2);
    SimpleFileItem a = Sample();
    SimpleFileItem b = Sample();
    b.RelativeName = L"b";
    b.IsFile = 0;
    a.SaveToStream(file);
    b.SaveToStream(file);
    file.Seek(0, SeekBegin);
    std::vector<SimpleFileItem*> list;
    // The reader appends items it has allocated, and the caller owns them from then on.
    // ClearItemList releases them and empties the vector, which lets the same vector be used for
    // the second read.
    SimpleFileItem::ReadItemListFromStream(list, file);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(Same(*list[0], a));
    EXPECT_TRUE(Same(*list[1], b));
    BaseItem::ClearItemList(list);
    EXPECT_TRUE(list.empty());

    // The same records under a count that claims more.
    std::string bytes = file.ToString();
    // Overwrites only the four count bytes, giving 0x7FFFFFFF. The two records behind them stay
    // good, so an empty result means they were discarded when the third could not be read.
    bytes[0] = '\x7F';
    bytes[1] = bytes[2] = bytes[3] = '\xFF';
    MemoryrStream lying(bytes.data(), static_cast<int>(bytes.size()));
    lying.Seek(0, SeekBegin);
    SimpleFileItem::ReadItemListFromStream(list, lying);
    EXPECT_TRUE(list.empty());
}

// A list file whose count claims 0x7FFFFFFF records over a zero-filled (sparse) tail: the first
// zero record names no entry, so reading stops right after it, appending nothing, instead of
// turning every 60 zero bytes into one more item until the end of the file.
TEST(SimpleFileItemTest, ListFileWithALyingCountOverZerosStopsAtOnce) {
    TempDir dir;
    const std::wstring path = dir.File(L"lying.lst");
    {
        // The block closes the writing stream before the file is opened again for reading.
        FileStream file(path, 0xFFFF);
        ASSERT_TRUE(file.IsOpened());
        StreamWriter(file).WriteUInt32(0x7FFFFFFF);
        SimpleFileItem good = Sample();
        good.SaveToStream(file);
        // 16 MiB of zeros would be about 280,000 records of 60 bytes, enough to make a reader that
        // accepts them stand out.
        file.SetSize(16 << 20);  // the rest reads as zeros
    }
    FileStream file(path, 0);
    ASSERT_TRUE(file.IsOpened());
    std::vector<SimpleFileItem*> list;
    SimpleFileItem::ReadItemListFromStream(list, file);
    EXPECT_TRUE(list.empty());
    const long long goodRecord = 60 + 2 * (8 + 11);
    // 4 bytes of count, 98 of the good record and 60 of the first zero record put the position at
    // 162. The nameless record is consumed before the reader stops, and the good one before it is
    // not delivered.
    EXPECT_EQ(file.Position(), 4 + goodRecord + 60) << "read past the first record that names nothing";
    BaseItem::ClearItemList(list);
}

// root\a.txt, root\b.txt, root\sub\c.txt, root\sub\deeper\d.txt, root\empty\ .
class ScanTest : public ::testing::Test {
protected:
    // Each file has a different length, from 1 to 4 bytes, so a size found by the scan tells which
    // file it belongs to. The folder "empty" has to be made separately because no file path brings
    // it into being.
    void SetUp() override {
        root = dir.path();
        ASSERT_TRUE(WriteFileBytes(dir.File(L"a.txt"), "a"));
        ASSERT_TRUE(WriteFileBytes(dir.File(L"b.txt"), "bb"));
        ASSERT_TRUE(WriteFileBytes(dir.File(L"sub\\c.txt"), "ccc"));
        ASSERT_TRUE(WriteFileBytes(dir.File(L"sub\\deeper\\d.txt"), "dddd"));
        ASSERT_TRUE(tolvar_test::MakeDirs(dir.File(L"empty")));
    }

    // Scans the tree and returns the relative names, sorted, with a backslash added to directories
    // so that the expected lists can tell them from files. Copies of the items, in scan order, go
    // to `last`, which each call replaces; a test that looks there must do so before the next
    // call.
    std::vector<std::wstring> Names(unsigned long flags, ScanCallback callback = nullptr, const void* context = nullptr) {
        std::vector<SimpleFileItem*> list;
        ScanSimpleFileList(root, flags, callback, context, list);
        std::vector<std::wstring> names;
        for (SimpleFileItem* item : list) {
            // Each item carries the scan root with a closing backslash, also for entries deep in
            // the tree; the folders in between are part of RelativeName.
            EXPECT_EQ(item->BasePath, root + L"\\");
            names.push_back(item->RelativeName + (item->IsFile ? L"" : L"\\"));
        }
        last.clear();
        for (SimpleFileItem* item : list) last.push_back(*item);
        // The items are freed here, which is why the names and the copies in `last` are taken
        // first.
        BaseItem::ClearItemList(list);
        // The order in which a directory lists its entries depends on the file system, so the
        // names are sorted before they are compared.
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir;
    std::wstring root;
    // The items of the latest scan in the order the scan gave them, for checks on order and on
    // single fields.
    std::vector<SimpleFileItem> last;
};

TEST_F(ScanTest, FlagsChooseFilesDirectoriesAndDescent) {
    using V = std::vector<std::wstring>;
    // The flags are independent bits: 0x2 lists files, 0x4 lists directories and 0x1 goes down
    // into subdirectories. With none of them the result is empty.
    EXPECT_EQ(Names(0), V{});
    EXPECT_EQ(Names(0x2), (V{L"a.txt", L"b.txt"}));
    // Descent does not depend on directories being listed: 0x3 finds the files at all depths
    // without naming the folders they are in.
    EXPECT_EQ(Names(0x3), (V{L"a.txt", L"b.txt", L"sub\\c.txt", L"sub\\deeper\\d.txt"}));
    EXPECT_EQ(Names(0x7), (V{L"a.txt", L"b.txt", L"empty\\", L"sub\\", L"sub\\c.txt", L"sub\\deeper\\",
                             L"sub\\deeper\\d.txt"}));
    EXPECT_EQ(Names(0x4), (V{L"empty\\", L"sub\\"}));
    EXPECT_EQ(Names(0x5), (V{L"empty\\", L"sub\\", L"sub\\deeper\\"}));

    // The last call above used 0x5, so the scan is repeated to fill `last` with files and
    // directories together.
    Names(0x7);
    for (const SimpleFileItem& item : last) {
        if (item.RelativeName == L"sub\\deeper\\d.txt") {
            EXPECT_EQ(item.FileSize, 4);
            EXPECT_EQ(item.Recurse, 1);
        }
        if (item.RelativeName == L"sub") {
            EXPECT_NE(item.Attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
            // 0 marks a directory that was read to its end; a scan stopped inside it leaves -1, as
            // the callback test shows.
            EXPECT_EQ(item.ScanResult, 0);
        }
    }
    // Depth first: each directory comes right before its own entries.
    auto at = [&](const std::wstring& name) {
        // Gives the place in the scan order, for which `last` must be unsorted.
        for (size_t i = 0; i < last.size(); ++i) if (last[i].RelativeName == name) return i;
        return last.size();
    };
    EXPECT_LT(at(L"sub"), at(L"sub\\deeper"));
    EXPECT_LT(at(L"sub\\deeper"), at(L"sub\\deeper\\d.txt"));
    // A trailing backslash on the root changes nothing.
    std::vector<SimpleFileItem*> list;
    ScanSimpleFileList(root + L"\\", 0x3, list);
    EXPECT_EQ(list.size(), 4u);
    BaseItem::ClearItemList(list);
}

// Clears the accept flag for "sub" and returns 1 to go on. The expected list shows that refusing a
// directory also keeps out everything below it.
int DropSub(const void*, SimpleFileItem& item, int& accept, int&) {
    if (item.RelativeName == L"sub") accept = 0;
    return 1;
}
// Clears only the recurse flag, so "sub" itself stays in the list and its contents do not.
int KeepOutOfSub(const void*, SimpleFileItem& item, int&, int& recurse) {
    if (item.RelativeName == L"sub") recurse = 0;
    return 1;
}
// Returns 0, which ends the scan, at the first entry inside sub\deeper; rfind with position 0 is a
// test for the prefix. The context arrives as a const pointer, but it points to the caller's plain
// int, so casting the const away to count is allowed.
int StopInDeeper(const void* context, SimpleFileItem& item, int&, int&) {
    ++*static_cast<int*>(const_cast<void*>(context));
    return item.RelativeName.rfind(L"sub\\deeper\\", 0) == 0 ? 0 : 1;
}

TEST_F(ScanTest, CallbacksDropItemsKeepTheScanOutOrStopIt) {
    using V = std::vector<std::wstring>;
    EXPECT_EQ(Names(0x7, DropSub), (V{L"a.txt", L"b.txt", L"empty\\"}));
    EXPECT_EQ(Names(0x7, KeepOutOfSub), (V{L"a.txt", L"b.txt", L"empty\\", L"sub\\"}));
    // A callback's refusal to descend is also stored in the item, where a later user of the list
    // can see it.
    for (const SimpleFileItem& item : last) {
        if (item.RelativeName == L"sub") {
            EXPECT_EQ(item.Recurse, 0);
        }
    }
    int calls = 0;
    Names(0x7, StopInDeeper, &calls);
    bool sawDeeper = false;
    for (const SimpleFileItem& item : last) {
        if (item.RelativeName == L"sub\\deeper") {
            sawDeeper = true;
            // The scan ended while this directory was being read, so its result is -1 instead of
            // 0.
            EXPECT_EQ(item.ScanResult, -1);
        }
    }
    EXPECT_TRUE(sawDeeper);
    EXPECT_GT(calls, 0);
}

bool IsFolderLink(const std::wstring& path) {
    // GetFileAttributesW describes the link itself, not its target. The invalid value has all bits
    // set and would pass both attribute tests, so it is ruled out first.
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

TEST(ScanLinks, LinksAreListedButNeverWalkedThrough) {
    // Made by tests/wine/setup.d/40-streams-fixtures.sh under Wine; on Windows, here.
    const std::wstring base = L"C:\\tolvar-stream-links";
    const std::wstring root = base + L"\\scan";
    // The folder has a fixed place and is not removed, so on Windows a later run finds the link
    // and skips the setup.
    if (!tolvar_test::RunningUnderWine() && !IsFolderLink(root + L"\\sub\\loop")) {
        WriteFileBytes(root + L"\\top.txt", "top\n");
        WriteFileBytes(root + L"\\sub\\file.txt", "sub\n");
        WriteFileBytes(base + L"\\outside\\outside.txt", "outside\n");
        // 0x3 asks for a directory link and for creation without elevation, which needs developer
        // mode. The target ".." is taken from the link's own folder, so "loop" leads back to the
        // scan root and a scan that followed it would keep meeting itself.
        if (!CreateSymbolicLinkW((root + L"\\sub\\loop").c_str(), L"..", 0x3) ||
            !CreateSymbolicLinkW((root + L"\\sub\\to-outside").c_str(), (base + L"\\outside").c_str(), 0x3)) {
            GTEST_SKIP() << "symbolic links cannot be made here (developer mode or elevation needed)";
        }
    }
    // Stops the test when the links are absent; an ordinary tree would say nothing about links.
    ASSERT_TRUE(IsFolderLink(root + L"\\sub\\loop")) << "the link fixture is missing";
    ASSERT_TRUE(IsFolderLink(root + L"\\sub\\to-outside"));
    std::vector<SimpleFileItem*> list;
    ScanSimpleFileList(root, 0x7, list);
    std::vector<std::wstring> names;
    for (SimpleFileItem* item : list) names.push_back(item->RelativeName);
    BaseItem::ClearItemList(list);
    std::sort(names.begin(), names.end());
    // Both links appear by name, with no entry such as sub\loop\top.txt or
    // sub\to-outside\outside.txt behind them.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"sub", L"sub\\file.txt", L"sub\\loop", L"sub\\to-outside", L"top.txt"}));
}

TEST(HandleSimpleFileTest, OpensTheItemBelowTheRootOnceAndKeepsTheLastError) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File(L"sub\\x.txt"), "payload"));
    SimpleFileItem item;
    item.RelativeName = L"sub\\x.txt";
    HandleSimpleFile file(dir.path(), item);
    // The constructor adds the closing backslash to the root, and below, a root that already has
    // one does not get a second.
    EXPECT_EQ(file.GetRootPath(), dir.path() + L"\\");
    EXPECT_EQ(file.GetSimpleFileItem().RelativeName, L"sub\\x.txt");
    // Constructing the object opens nothing: there is no stream and no error until Open is called.
    EXPECT_EQ(file.GetHandleStream(), nullptr);
    EXPECT_EQ(file.GetLastErrorCode(), 0u);
    ASSERT_TRUE(file.Open(0));
    HandleStream* stream = file.GetHandleStream();
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(file.Open(0));  // already open: the same stream
    EXPECT_EQ(file.GetHandleStream(), stream);
    char buffer[16];
    // The buffer is larger than the file, so the read returns the 7 bytes that exist.
    EXPECT_EQ(stream->Read(buffer, sizeof buffer), 7u);
    EXPECT_EQ(std::string(buffer, 7), "payload");
    file.Close();
    EXPECT_EQ(file.GetHandleStream(), nullptr);
    // Closed for real: an exclusive open succeeds now.
    HandleSimpleFile again(dir.path() + L"\\", item);
    EXPECT_EQ(again.GetRootPath(), dir.path() + L"\\");
    EXPECT_TRUE(again.Open(0));

    SimpleFileItem missing;
    missing.RelativeName = L"nope.txt";
    HandleSimpleFile absent(dir.path(), missing);
    EXPECT_FALSE(absent.Open(0));
    EXPECT_EQ(absent.GetLastErrorCode(), static_cast<unsigned int>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(absent.GetLastErrorMessage().empty());
    // System messages normally end in a line break; the text returned here has it removed, so it
    // can be placed inside a line.
    EXPECT_NE(absent.GetLastErrorMessage().back(), L'\n');

    HandleSimpleFile emptyRoot(L"", missing);
    EXPECT_EQ(emptyRoot.GetRootPath(), L"\\");
}

TEST(HandleSimpleFileTest, NamesThatLeaveTheRootAreRefused) {
    // The target exists, one level above the root: a record naming it must not reach it.
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File(L"outside.txt"), "secret"));
    ASSERT_TRUE(tolvar_test::MakeDirs(dir.File(L"root")));
    // NUL and nul.txt would open the null device, wherever they stand.
    for (const wchar_t* name : {L"..\\outside.txt", L"x\\..\\..\\outside.txt", L"../outside.txt", L".. \\outside.txt",
                                L"NUL", L"sub\\nul.txt"}) {
        // The names go up directly, go up after first going down, use the other slash, hide the
        // dots behind a blank, or name a device.
        SimpleFileItem item;
        item.RelativeName = name;
        HandleSimpleFile file(dir.File(L"root"), item);
        EXPECT_FALSE(file.Open(0)) << tolvar_test::Narrow(name);
        // The code separates a refused name from a file that is merely absent, which would give
        // ERROR_FILE_NOT_FOUND as in the test above.
        EXPECT_EQ(file.GetLastErrorCode(), static_cast<unsigned int>(ERROR_INVALID_NAME));
        EXPECT_EQ(file.GetHandleStream(), nullptr);
    }
    SimpleFileItem absolute;
    // A full path to a file that exists, so the failure cannot come from a missing target.
    absolute.RelativeName = dir.File(L"outside.txt");
    HandleSimpleFile file(dir.File(L"root"), absolute);
    EXPECT_FALSE(file.Open(0));
    // An empty root is "\": a name that starts with a separator would make it "\\server\share\...".
    SimpleFileItem share;
    share.RelativeName = L"\\server\\share\\x.txt";
    HandleSimpleFile fromEmptyRoot(L"", share);
    EXPECT_FALSE(fromEmptyRoot.Open(0));
    EXPECT_EQ(fromEmptyRoot.GetLastErrorCode(), static_cast<unsigned int>(ERROR_INVALID_NAME));
}

}  // namespace
