// File information: versions and their comparison, sizes past 4 GiB, folders, copying into a
// tree, modification times, canonical paths and joins (the overlong ones in a child program),
// the paths beside the executable and the products' exchange folders.
#include <windows.h>
#include <shlobj.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/win_handles.h"
#include "support/child_process.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "tolvar/files/file_info.h"

namespace {

using tolvar_test::Narrow;
using tolvar_test::TempDir;

// Converts UTF-8 to UTF-16 so that expected log texts can be built from narrow paths. Length -1
// makes the API count the terminating NUL: "b" gives n = 2 and a string of size 1. An empty text
// gives n = 1, and the second call is skipped.
std::wstring Wide(const std::string& utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring out(n > 0 ? n - 1 : 0, L'\0');
    // Writes n units into a string of n - 1; the last one is the NUL, which falls on the string's
    // own terminator.
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &out[0], n);
    return out;
}

TEST(FileInfoVersions, ResourceVersionsAndComparisons) {
    tolvar_test::LogCapture log;
    // A recognisable old value shows whether a call that fails touches its output.
    std::string version = "kept";
    ASSERT_TRUE(FileInfo::GetFileVersion(Narrow(tolvar_test::ExeDir() + L"\\files_versioned.dll"), version));
    EXPECT_EQ(version, "2.0.0.41");
    version = "kept";
    EXPECT_FALSE(FileInfo::GetFileVersion(Narrow(tolvar_test::ExeDir() + L"\\files_noversion.dll"), version));
    EXPECT_FALSE(FileInfo::GetFileVersion(Narrow(tolvar_test::ExeDir() + L"\\missing.dll"), version));
    EXPECT_FALSE(FileInfo::GetFileVersion("", version));
    // Three failures in a row, for a DLL without a version, a missing file and an empty path, have
    // left the output alone.
    EXPECT_EQ(version, "kept");
    EXPECT_TRUE(log.Lines().empty());

    // ConvertVersionToNum would give 2000 for both of these texts, so the order has to come from
    // comparing part by part, not from that number.
    EXPECT_EQ(FileInfo::CompareFileVersion("1.10.0.0", "2.0.0.0"), -1);
    // Parts compare as numbers: 10 is above 9, although "1.10" sorts before "1.9" as text.
    EXPECT_EQ(FileInfo::CompareFileVersion("1.10", "1.9"), 1);
    EXPECT_EQ(FileInfo::CompareFileVersion("1.0.0.9", "1.0.1.0"), -1);
    EXPECT_EQ(FileInfo::CompareFileVersion("2.0.0.41", "2.0.0.41"), 0);
    // The result fits the weights 1000, 100, 10 and 1, with a fifth part added as it is: 1000 +
    // 200 + 30 + 4 + 5 = 1239.
    EXPECT_EQ(FileInfo::ConvertVersionToNum("1.2.3.4.5"), 1239);
    EXPECT_EQ(FileInfo::ConvertVersionToNum("1.10.0.0"), 2000);  // as callers have stored it
    // Either kind of separator counts and the last one wins: the backslash is at index 1, the
    // slash at 3.
    EXPECT_EQ(FileInfo::FindPathSeparator("a\\b/c", 0), 3);
    EXPECT_EQ(FileInfo::GetFileNameFromPath("C:\\dir\\name.txt"), "name.txt");
    // Without a separator the result is empty, not the name itself.
    EXPECT_EQ(FileInfo::GetFileNameFromPath("name.txt"), "");
}

TEST(FileInfoSizes, LowBitsAndTheWhole64BitSize) {
    TempDir dir;
    const std::wstring path = dir.File(L"sparse.bin");
    VxTolvar::win::UniqueFile h(
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_NE(h.get(), INVALID_HANDLE_VALUE);
    DWORD got = 0;
    // The file must be sparse before it grows; otherwise setting its end could claim more than 4
    // GiB of disk.
    ASSERT_TRUE(DeviceIoControl(h.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &got, nullptr));
    LARGE_INTEGER end;
    // The high half of this size is 1 and the low half is 5, so a result cut to 32 bits shows up
    // as 5.
    end.QuadPart = (1LL << 32) + 5;
    ASSERT_TRUE(SetFilePointerEx(h.get(), end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(h.get()));
    // The handle shares nothing, so it is closed before the functions under test look at the file
    // by its path.
    h.reset();

    EXPECT_EQ(FileInfo::GetFileSize(Narrow(path)), 5);  // the low 32 bits, as the function promises
    EXPECT_EQ(FileInfo::GetFileSizeEx(Narrow(path)), (1LL << 32) + 5);
    EXPECT_EQ(VxTolvar::FileSize(Narrow(path)), (1LL << 32) + 5);

    ASSERT_TRUE(tolvar_test::WriteFileBytes(dir.File(L"small.txt"), "123"));
    EXPECT_EQ(FileInfo::GetFileSize(Narrow(dir.File(L"small.txt"))), 3);
    EXPECT_EQ(FileInfo::GetFileSizeEx(Narrow(dir.File(L"small.txt"))), 3);
    // GetFileSize gives 0 here, the same as for an empty file; GetFileSizeEx tells the two apart
    // with -1.
    EXPECT_EQ(FileInfo::GetFileSize(Narrow(dir.File(L"missing"))), 0);
    EXPECT_EQ(FileInfo::GetFileSizeEx(Narrow(dir.File(L"missing"))), -1);
    EXPECT_EQ(FileInfo::GetFileSizeEx(Narrow(dir.path())), -1);  // a folder is no file
    // An empty path gives 0, unlike the missing file and the folder above, which give -1.
    EXPECT_EQ(FileInfo::GetFileSizeEx(""), 0);
}

TEST(FileInfoFolders, MakeDirectoryAndCreateRecursiveDirectory) {
    TempDir dir;
    const std::string base = Narrow(dir.path());
    EXPECT_TRUE(FileInfo::MakeDirectory(base + "\\one"));
    // A folder that is already there counts as success, so the call can be repeated.
    EXPECT_TRUE(FileInfo::MakeDirectory(base + "\\one"));
    EXPECT_FALSE(FileInfo::MakeDirectory(base + "\\x\\y"));  // one level only
    ASSERT_TRUE(tolvar_test::WriteFileBytes(dir.File(L"file"), "x"));
    EXPECT_FALSE(FileInfo::MakeDirectory(base + "\\file"));  // a file is in the way

    // None of the three levels exists yet; one call makes them all. The result is 1 for success
    // and 0 for failure.
    EXPECT_EQ(FileInfo::CreateRecursiveDirectory(dir.File(L"a\\b\\c")), 1);
    EXPECT_TRUE(tolvar_test::PathExists(dir.File(L"a\\b\\c")));
    // Repeating the call on an existing tree still succeeds, here with a trailing backslash as
    // well.
    EXPECT_EQ(FileInfo::CreateRecursiveDirectory(dir.File(L"a\\b\\c\\")), 1);
    EXPECT_EQ(FileInfo::CreateRecursiveDirectory(dir.File(L"p\\q/")), 1);  // a trailing "/" is dropped too
    EXPECT_TRUE(tolvar_test::PathExists(dir.File(L"p\\q")));
    EXPECT_EQ(FileInfo::CreateRecursiveDirectory(L""), 0);
    // "file" was written above as a plain file, so no folder can be made below it.
    EXPECT_EQ(FileInfo::CreateRecursiveDirectory(dir.File(L"file\\below")), 0);
    // Relies on the machine having no drive Q:.
    EXPECT_EQ(FileInfo::CreateRecursiveDirectory(L"Q:\\no\\such\\drive"), 0);
}

TEST(FileInfoCopy, IntoATreeOfFolders) {
    TempDir dir;
    const std::string source = Narrow(dir.File(L"src"));
    const std::string target = Narrow(dir.File(L"dst"));
    ASSERT_TRUE(tolvar_test::WriteFileBytes(dir.File(L"src\\a\\b\\file.txt"), "payload"));
    ASSERT_TRUE(tolvar_test::WriteFileBytes(dir.File(L"src\\m\\n\\o.txt"), "mixed"));
    ASSERT_TRUE(tolvar_test::WriteFileBytes(dir.File(L"src\\top.txt"), "top"));

    // No "dst" folder exists at this point, so the copy must create dst\a\b before it can write
    // the file.
    EXPECT_TRUE(FileInfo::CopyFileFunc(source, target, "a\\b\\file.txt"));
    EXPECT_EQ(tolvar_test::ReadFileBytes(dir.File(L"dst\\a\\b\\file.txt")), "payload");
    ASSERT_TRUE(tolvar_test::WriteFileBytes(dir.File(L"dst\\top.txt"), "old"));
    EXPECT_TRUE(FileInfo::CopyFileFunc(source, target, "top.txt"));  // replaces
    EXPECT_EQ(tolvar_test::ReadFileBytes(dir.File(L"dst\\top.txt")), "top");
    EXPECT_TRUE(FileInfo::CopyFileFunc(source, target, "m\\n/o.txt"));  // separators of both kinds
    EXPECT_EQ(tolvar_test::ReadFileBytes(dir.File(L"dst\\m\\n\\o.txt")), "mixed");
    EXPECT_FALSE(FileInfo::CopyFileFunc(source, target, "missing.txt"));

    // A relative path that leaves the folders is refused, and nothing is written outside.
    ASSERT_TRUE(tolvar_test::WriteFileBytes(dir.File(L"src\\..\\outside.txt"), "secret"));
    // The source file really exists, so the refusal comes from the ".." in the path and not from a
    // missing file.
    EXPECT_FALSE(FileInfo::CopyFileFunc(source, target, "..\\outside.txt"));
    // Joined to dst\deep, this path would climb two levels and land on src\top.txt, outside the
    // target folder.
    EXPECT_FALSE(FileInfo::CopyFileFunc(source, Narrow(dir.File(L"dst\\deep")), "..\\..\\src\\top.txt"));
    // On NTFS a colon after a file name addresses an alternate stream of that file.
    EXPECT_FALSE(FileInfo::CopyFileFunc(source, target, "top.txt:hidden"));
    // A leading separator makes the path rooted, even though top.txt exists in the source folder.
    EXPECT_FALSE(FileInfo::CopyFileFunc(source, target, "\\top.txt"));
    // The refusal comes before any folder is made: dst\deep was named as a target but never
    // appeared.
    EXPECT_FALSE(tolvar_test::PathExists(dir.File(L"dst\\deep")));
}

TEST(FileInfoTimes, LastWriteAsTextAndUnixSeconds) {
    TempDir dir;
    const std::wstring path = dir.File(L"dated.txt");
    ASSERT_TRUE(tolvar_test::WriteFileBytes(path, "x"));
    // Monday 1 January 2024, 10:00:00 UTC.
    SYSTEMTIME utc = {2024, 1, 1, 1, 10, 0, 0, 0};
    FILETIME written;
    ASSERT_TRUE(SystemTimeToFileTime(&utc, &written));
    VxTolvar::win::UniqueFile h(
        CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(h.get(), INVALID_HANDLE_VALUE);
    // The two null pointers leave the creation and access times unchanged.
    ASSERT_TRUE(SetFileTime(h.get(), nullptr, nullptr, &written));
    h.reset();

    // The text has the form of an HTTP date and carries its own line break, so callers must not
    // add another.
    EXPECT_EQ(FileInfo::GetFileLastModified(Narrow(path).c_str()), "Mon, 01 Jan 2024 10:00:00 GMT\r\n");
    // Midnight of that day is 1704067200; ten hours add 36000 seconds.
    EXPECT_EQ(FileInfo::GetFileLastModifiedEx(Narrow(path).c_str()), 1704103200);

    // Held open without sharing: neither can read it.
    VxTolvar::win::UniqueFile held(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(held.get(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(FileInfo::GetFileLastModified(Narrow(path).c_str()), "");
    EXPECT_EQ(FileInfo::GetFileLastModifiedEx(Narrow(path).c_str()), 0);
    held.reset();

    // Null, missing and locked files give the same results, "" and 0, so the caller cannot tell
    // the reasons apart.
    EXPECT_EQ(FileInfo::GetFileLastModified(nullptr), "");
    EXPECT_EQ(FileInfo::GetFileLastModifiedEx(nullptr), 0);
    EXPECT_EQ(FileInfo::GetFileLastModified(Narrow(dir.File(L"missing")).c_str()), "");
    EXPECT_EQ(FileInfo::GetFileLastModifiedEx(Narrow(dir.File(L"missing")).c_str()), 0);
}

TEST(FileInfoPaths, CanonicalFormsAndJoins) {
    tolvar_test::LogCapture log;
    std::string canonical = "untouched";
    // An empty source returns before the output is touched, whereas the text that is not UTF-8
    // further down clears it.
    EXPECT_FALSE(FileInfo::CanonicalizeFilePath("", canonical));
    EXPECT_EQ(canonical, "untouched");
    ASSERT_TRUE(FileInfo::CanonicalizeFilePath("C:\\a\\b\\..\\c\\.\\d", canonical));
    EXPECT_EQ(canonical, "C:\\a\\c\\d");
    // Umlauts and Japanese characters must survive the way from UTF-8 to the wide API and back.
    ASSERT_TRUE(FileInfo::CanonicalizeFilePath(u8"C:\\gr\u00fc\u00dfe\\x\\..\\\u65e5\u672c", canonical));
    EXPECT_EQ(canonical, u8"C:\\gr\u00fc\u00dfe\\\u65e5\u672c");
    // The byte C3 opens a two-byte sequence, but 28 cannot continue one.
    EXPECT_FALSE(FileInfo::CanonicalizeFilePath("C:\\\xC3\x28", canonical));  // not UTF-8
    EXPECT_EQ(canonical, "");
    // The explicit length carries the NUL into the string. Read as a C string it would end at
    // "C:\a", a valid path, and the rest would be lost unnoticed.
    EXPECT_FALSE(FileInfo::CanonicalizeFilePath(std::string("C:\\a\0\\..\\..\\b", 12), canonical));
    EXPECT_TRUE(log.Lines().empty());

    std::string path = "C:\\a";
    EXPECT_TRUE(FileInfo::FilePathAppend(path, "b.txt"));
    EXPECT_EQ(path, "C:\\a\\b.txt");
    path = "C:\\a\\";
    // Separators on both sides of the join collapse into one.
    EXPECT_TRUE(FileInfo::FilePathAppend(path, "\\b"));
    EXPECT_EQ(path, "C:\\a\\b");
    path = "";
    // There is no base to append to, so the call fails rather than giving a relative path.
    EXPECT_FALSE(FileInfo::FilePathAppend(path, "b"));

    const std::wstring folder = tolvar_test::ExeDir();
    std::wstring wide;
    ASSERT_TRUE(FileInfo::GetSelfFullFilePath(wide, L"beside.txt"));
    EXPECT_EQ(wide, folder + L"\\beside.txt");
    std::string narrow;
    ASSERT_TRUE(FileInfo::GetSelfFullFilePath(narrow, "beside.txt"));
    EXPECT_EQ(narrow, Narrow(folder) + "\\beside.txt");
}

// Reads the child's "key=value" lines into a map. The first "=" splits a line, lines without one
// are skipped, a closing carriage return is dropped, and a repeated key keeps its last value.
std::map<std::string, std::string> ProbeValues(const std::string& output) {
    std::map<std::string, std::string> values;
    size_t at = 0;
    while (at < output.size()) {
        size_t end = output.find('\n', at);
        std::string line = output.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
        // The last line may lack a line break. Without this exit npos + 1 would wrap to 0 and the
        // loop would start again from the beginning.
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return values;
}

TEST(FileInfoPaths, OverlongTextsNeverReachTheFixedBuffers) {
    tolvar_test::ChildResult r = tolvar_test::RunChild(tolvar_test::ExeDir() + L"\\files_limits_probe.exe", L"");
    ASSERT_TRUE(r.started && !r.timedOut) << r.output;
    // A crash in the child shows here as a nonzero exit code, with its output in the message,
    // instead of ending the whole test run.
    ASSERT_EQ(r.exitCode, 0u) << r.output;
    std::map<std::string, std::string> v = ProbeValues(r.output);
    EXPECT_EQ(v["canonicalize300"], "0");
    EXPECT_EQ(v["canonicalize300.out"], "");
    EXPECT_EQ(v["canonicalize260"], "0");
    // MAX_PATH is 260 and includes the terminating NUL, so 259 characters are the most such a
    // buffer can hold.
    EXPECT_EQ(v["canonicalize259"], "1");
    EXPECT_EQ(v["canonicalize259.size"], "254");
    EXPECT_EQ(v["append261"], "0");
    EXPECT_EQ(v["append261.size"], "203");  // unchanged
    EXPECT_EQ(v["append260"], "0");
    EXPECT_EQ(v["append260.size"], "203");
    EXPECT_EQ(v["mkdir260"], "0");
    EXPECT_EQ(v["self300"], "0");
    EXPECT_EQ(v["self300.untouched"], "1");
    EXPECT_EQ(v["selfansi300"], "0");
}

TEST(FileInfoPaths, RefusalsAreLogged) {
    tolvar_test::LogCapture log;
    std::string canonical;
    // 3 + 257 = 260 characters, one more than fits in MAX_PATH together with the NUL.
    const std::string overlong = "C:\\" + std::string(257, 'b');
    EXPECT_FALSE(FileInfo::CanonicalizeFilePath(overlong, canonical));
    EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, L"PathCchCanonicalize fail srcPath: " + Wide(overlong) +
                                                  L"(FileInfo::CanonicalizeFilePath)"));
    // 3 + 200 = 203 characters; the 57 appended below bring the sum to 260, and the separator
    // makes it 261.
    std::string path = "C:\\" + std::string(200, 'd');
    const std::string more(57, 'e');  // 260 in all; with the separator PathAppend refuses it
    EXPECT_FALSE(FileInfo::FilePathAppend(path, more));
    EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, L"FilePathAppend fail filePath: " + Wide(path) + L" appendFilePath:" +
                                                  Wide(more) + L"(FileInfo::FilePathAppend)"));
    EXPECT_EQ(FileInfo::CreateRecursiveDirectory(L"Q:\\no\\such"), 0);
    EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, L"CreateDirectory failed(FileInfo::CreateRecursiveDirectory)"));
}

// Removes C:\ProgramData\Comms after the test when it was not there before.
class CommsFolderGuard {
public:
    // Must run before the code under test, since the answer to whether Comms existed is worthless
    // once a call has created it.
    CommsFolderGuard() {
        wchar_t folder[MAX_PATH] = {};
        SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, folder);
        appData_ = folder;
        existed_ = tolvar_test::PathExists(appData_ + L"\\Comms");
    }
    // Runs on an early return from a failed ASSERT too. If Comms was there beforehand nothing is
    // removed, not even subfolders the test added.
    ~CommsFolderGuard() {
        if (!existed_) tolvar_test::RemoveTree(appData_ + L"\\Comms");
    }
    // Public because the test builds its expected paths from it.
    std::wstring appData_;

private:
    bool existed_;
};

TEST(FileInfoProducts, DataAndExchangeFolders) {
    // Declared first, so that it looks at the disk before any call below can create folders.
    CommsFolderGuard guard;
    std::string path = "old";
    // Here 0 means success, and the old text is replaced rather than extended.
    ASSERT_EQ(FileInfo::GetAppDataPath(path), 0);
    EXPECT_EQ(path, Narrow(guard.appData_) + "\\Comms\\Hubrix\\");

    const std::string hubrix = FileInfo::GetHubrixCommDir();
    // No closing backslash here, unlike the path from GetAppDataPath.
    EXPECT_EQ(hubrix, Narrow(guard.appData_) + "\\Comms\\Hubrix");
    EXPECT_TRUE(tolvar_test::PathExists(guard.appData_ + L"\\Comms\\Hubrix"));
    const std::string corelet = FileInfo::GetCoreletCommDir();
    EXPECT_EQ(corelet, Narrow(guard.appData_) + "\\Comms\\Corelet");
    EXPECT_TRUE(tolvar_test::PathExists(guard.appData_ + L"\\Comms\\Corelet"));

    EXPECT_EQ(FileInfo::GetHubrixLogMonitorDir(), hubrix + "\\LogMonitor");
    EXPECT_EQ(FileInfo::GetCoreletLogMonitorDir(), corelet + "\\LogMonitor");
    // The LogMonitor functions just build a name: asking for the folder does not create it.
    EXPECT_FALSE(tolvar_test::PathExists(guard.appData_ + L"\\Comms\\Hubrix\\LogMonitor"));
}

}  // namespace
