// File and path primitives through the DLL: handles and their open modes, 64-bit sizes and
// positions, files and folders by name, the command line of a child program, system messages.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/win_handles.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/wine.h"
#include "tolvar/files/file_primitives.h"

namespace {

using namespace VxTolvar;
using tolvar_test::Narrow;
using tolvar_test::TempDir;

// A failed open or create gives INVALID_HANDLE_VALUE, not null, so the handle checks below compare
// with this.
const HANDLE kInvalid = INVALID_HANDLE_VALUE;

// Gives the text the narrow calls are expected to return, in the process's ANSI code page. The
// first conversion only measures and the second fills the buffer. The length is passed explicitly,
// so no closing NUL is counted; empty text measures 0 and skips the second call.
std::string Ansi(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

// A second handle to `path`, as another user of the file would open it (sharing everything).
bool SecondOpen(const std::wstring& path, DWORD access) {
    // Sharing everything on this side leaves only the first handle's own share mode to refuse the
    // open. OPEN_EXISTING keeps the probe from making a file that is not there.
    VxTolvar::win::UniqueFile h(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, 0, nullptr));
    return h.valid();
}

TEST(FileHandles, EveryOpenModeGivesItsAccessAndSharing) {
    TempDir dir;
    const std::wstring path = dir.File(L"modes.bin");
    ASSERT_TRUE(tolvar_test::WriteFileBytes(path, "0123456789"));
    // In these rows the low hex digit sets the handle's own access (0 read, 1 write, 2 both) and
    // the high digit what others may do: 0 and 1 nothing, 2 read, 3 write, 4 both. So 0x32 reads
    // and writes itself while others may only write.
    struct Case {
        unsigned mode;
        bool canRead, canWrite, othersRead, othersWrite;
    } cases[] = {
        {0x00, true, false, false, false}, {0x01, false, true, false, false}, {0x02, true, true, false, false},
        {0x10, true, false, false, false}, {0x20, true, false, true, false},  {0x30, true, false, false, true},
        {0x40, true, false, true, true},   {0x41, false, true, true, true},   {0x22, true, true, true, false},
        {0x32, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode 0x" << std::hex << c.mode);
        // The wide and the narrow overload have to agree on every mode, so each row runs once
        // through each.
        for (const bool wide : {false, true}) {
            void* h = wide ? FileOpen(path, c.mode) : FileOpen(Narrow(path), c.mode);
            ASSERT_NE(h, kInvalid);
            char byte = 0;
            // Comparing the count with 1 turns it into a yes or no: a refused read fails the
            // comparison just as a short one would.
            EXPECT_EQ(FileRead(h, &byte, 1) == 1, c.canRead);
            // A successful read has moved the position to 1. Going back to 0 makes the write below
            // replace "0" with "0"; without it the "1" would be overwritten and the final contents
            // check would fail.
            EXPECT_EQ(FileSeek(h, 0, 0), 0);
            EXPECT_EQ(FileWrite(h, "0", 1) == 1, c.canWrite);
            EXPECT_EQ(SecondOpen(path, GENERIC_READ), c.othersRead);
            EXPECT_EQ(SecondOpen(path, GENERIC_WRITE), c.othersWrite);
            // Has to come before the next round, because most of these modes share too little for
            // another open while this handle lives.
            FileClose(h);
        }
    }
    // Twenty opens later the bytes are the same, so no mode truncates an existing file.
    EXPECT_EQ(tolvar_test::ReadFileBytes(path), "0123456789");
}

TEST(FileHandles, RefusedModesAndMissingFilesCreateNothing) {
    TempDir dir;
    const std::wstring missing = dir.File(L"missing.bin");
    // The first four modes are refused for themselves: 3 is no access digit, and 5 and F are no
    // sharing digits. The last three are valid and fail only because the file is missing; they
    // must not create it.
    for (unsigned mode : {0x03u, 0x50u, 0xF2u, 0x43u, 0x00u, 0x02u, 0x42u}) {
        EXPECT_EQ(FileOpen(missing, mode), kInvalid) << std::hex << mode;
        EXPECT_EQ(FileOpen(Narrow(missing), mode), kInvalid) << std::hex << mode;
        EXPECT_FALSE(tolvar_test::PathExists(missing)) << std::hex << mode;
    }
    // A refused mode leaves an existing file as it was.
    const std::wstring existing = dir.File(L"existing.bin");
    ASSERT_TRUE(tolvar_test::WriteFileBytes(existing, "keep"));
    // Here the file exists, so only the mode can be the cause of the failure. On the missing file
    // above the two causes look alike.
    EXPECT_EQ(FileOpen(existing, 0x03u), kInvalid);
    EXPECT_EQ(FileOpen(existing, 0x50u), kInvalid);
    EXPECT_EQ(tolvar_test::ReadFileBytes(existing), "keep");
    // A path with a NUL inside would reach Windows as the shorter path before it.
    const std::wstring withNul = existing + std::wstring(L"\0.other", 7);
    EXPECT_EQ(FileOpen(withNul, 0x00u), kInvalid);
    // The create is the dangerous case: cut at the NUL, the path would name existing.bin and empty
    // it. Reading the file back shows that this did not happen.
    EXPECT_EQ(FileCreate(withNul), kInvalid);
    EXPECT_EQ(tolvar_test::ReadFileBytes(existing), "keep");
}

TEST(FileHandles, CreateTruncatesAndSharesNothing) {
    TempDir dir;
    const std::wstring path = dir.File(L"created.bin");
    ASSERT_TRUE(tolvar_test::WriteFileBytes(path, "old contents"));
    // Three ways to the same result: the wide create, an open with mode 0xFFFF, which acts as a
    // create, and the narrow create. The old contents are written again each round, since the
    // previous round left "new" behind.
    for (int form = 0; form < 3; ++form) {
        ASSERT_TRUE(tolvar_test::WriteFileBytes(path, "old contents"));
        void* h = form == 0 ? FileCreate(path) : form == 1 ? FileOpen(path, 0xFFFFu) : FileCreate(Narrow(path));
        ASSERT_NE(h, kInvalid) << form;
        // Origin 2 is the end of the file, so the position returned is also the size. The int64
        // argument picks the 64-bit overload; a plain 0 would pick the 32-bit one.
        EXPECT_EQ(FileSeek(h, int64{0}, 2), 0);  // truncated
        EXPECT_FALSE(SecondOpen(path, GENERIC_READ));
        EXPECT_EQ(FileWrite(h, "new", 3), 3);
        EXPECT_EQ(FileSeek(h, int64{0}, 0), 0);
        char got[8] = {};
        // Reading through the same handle shows that a created file is open for both reading and
        // writing. Eight bytes are asked for and the three that exist are returned, so a short
        // count is no error.
        EXPECT_EQ(FileRead(h, got, sizeof got), 3);
        EXPECT_EQ(std::string(got, 3), "new");
        FileClose(h);
    }
    // Missing parent folders are not made on the way; the create just fails.
    EXPECT_EQ(FileCreate(dir.File(L"no\\such\\folder.bin")), kInvalid);
}

TEST(FileHandles, SeekReadAndWriteReportFailures) {
    TempDir dir;
    const std::wstring path = dir.File(L"seek.bin");
    ASSERT_TRUE(tolvar_test::WriteFileBytes(path, "abcdef"));
    void* h = FileOpen(path, 0x00);
    ASSERT_NE(h, kInvalid);
    // Origins 0, 1 and 2 count from the start, the current position and the end. In this file of 6
    // bytes the four seeks give 2, then 2 + 1 = 3, 6 - 1 = 5 and 6 - 6 = 0.
    EXPECT_EQ(FileSeek(h, 2, 0), 2);
    EXPECT_EQ(FileSeek(h, 1, 1), 3);
    EXPECT_EQ(FileSeek(h, -1, 2), 5);
    EXPECT_EQ(FileSeek(h, int64{-6}, 2), 0);
    EXPECT_EQ(FileSeek(h, int64{-1}, 0), -1);  // before the start
    EXPECT_EQ(FileSeek(h, -1, 0), -1);
    EXPECT_EQ(FileSeek(h, int64{0}, 7), -1);  // no such origin
    char buffer[16];
    // All 6 bytes arrive only because the three failed seeks above left the position at 0.
    EXPECT_EQ(FileRead(h, buffer, sizeof buffer), 6);
    EXPECT_EQ(FileRead(h, buffer, sizeof buffer), 0);  // at the end
    EXPECT_EQ(FileWrite(h, "x", 1), -1);                // read-only handle
    FileClose(h);
    // A bad handle gives -1 from all three calls, which keeps it apart from the 0 of a read at the
    // end.
    EXPECT_EQ(FileRead(kInvalid, buffer, 1), -1);
    EXPECT_EQ(FileWrite(kInvalid, "x", 1), -1);
    EXPECT_EQ(FileSeek(kInvalid, int64{0}, 0), -1);
}

// A sparse file of 4 GiB + 5 bytes: it costs no disk, and shows whether sizes and positions
// carry all 64 bits.
TEST(FileHandles, SizesAndPositionsBeyondFourGibibytes) {
    TempDir dir;
    const std::wstring path = dir.File(L"sparse.bin");
    // 4294967301 in decimal. Its low 32 bits are just 5, so a size cut to 32 bits shows up as 5 in
    // the checks below.
    const int64 size = (int64{1} << 32) + 5;
    void* h = FileCreate(path);
    ASSERT_NE(h, kInvalid);
    DWORD got = 0;
    // The file has to be sparse before the write at 4 GiB, or the gap in front of the tail would
    // take real disk space.
    ASSERT_TRUE(DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &got, nullptr)) << GetLastError();
    // The target is exactly 4 GiB, whose low 32 bits are 0: a position that lost its high half
    // would land at the start of the file.
    ASSERT_EQ(FileSeek(h, size - 5, 0), size - 5);
    ASSERT_EQ(FileWrite(h, "tail!", 5), 5);
    EXPECT_EQ(FileSeek(h, int64{0}, 2), size);
    EXPECT_EQ(FileSeek(h, int64{-5}, 1), size - 5);
    char tail[8] = {};
    EXPECT_EQ(FileRead(h, tail, sizeof tail), 5);
    EXPECT_EQ(std::string(tail, 5), "tail!");
    // The 32-bit seek cannot tell a position past 4 GiB: it fails instead of giving the low
    // part, and the position stays.
    EXPECT_EQ(FileSeek(h, 0, 2), -1);
    EXPECT_EQ(FileSeek(h, 0, 1), -1);
    EXPECT_EQ(FileSeek(h, int64{0}, 1), size);
    // size - 6 is 4294967295, which as an int is -1 and could not be told from a failure.
    EXPECT_EQ(FileSeek(h, -6, 2), -1);  // 0xFFFFFFFF is no position of the 32-bit form
    // size - 7 is 4294967294, the highest position the 32-bit form can give. As an int it reads
    // -2, so callers must test for -1 and not for a negative result.
    EXPECT_EQ(FileSeek(h, -7, 2), static_cast<int>(0xFFFFFFFEu));
    FileClose(h);

    EXPECT_EQ(FileSize(Narrow(path)), size);
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
    // Starts at a value the call never gives, so the later check for 0 proves that the call wrote
    // it.
    int isDirectory = -1;
    EXPECT_EQ(FileSizeOrTimeChanged(path, size, data.ftLastWriteTime, isDirectory), 0);
    // Comparing only the low halves would find 5 equal to 5 and report no change, so the 1 shows
    // that the high half counts too.
    EXPECT_EQ(FileSizeOrTimeChanged(path, 5, data.ftLastWriteTime, isDirectory), 1);  // the low 32 bits only
    EXPECT_EQ(isDirectory, 0);
}

TEST(FilesByName, ExistenceSizeDeleteAndRename) {
    TempDir dir;
    const std::wstring file = dir.File(L"a.txt");
    ASSERT_TRUE(tolvar_test::WriteFileBytes(file, "12345"));
    const std::string nfile = Narrow(file);
    const std::string nfolder = Narrow(dir.path());

    EXPECT_TRUE(FileExists(nfile.c_str()));
    EXPECT_FALSE(FileExists(nfolder.c_str()));
    // The cast picks the overload; null is accepted there and answers false.
    EXPECT_FALSE(FileExists(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(DirectoryExists(nfolder));
    EXPECT_TRUE(DirectoryExists(nfolder.c_str()));
    EXPECT_TRUE(DirectoryExists(dir.path()));
    EXPECT_FALSE(DirectoryExists(nfile));
    EXPECT_FALSE(DirectoryExists(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(DirectoryExists(dir.File(L"missing")));
    EXPECT_EQ(FileSize(nfile), 5);
    // A missing file gives -1, which keeps it apart from an empty one with size 0.
    EXPECT_EQ(FileSize(nfile + ".missing"), -1);

    // Renaming never replaces an existing file.
    const std::wstring other = dir.File(L"b.txt");
    ASSERT_TRUE(tolvar_test::WriteFileBytes(other, "other"));
    EXPECT_FALSE(FileRename(file, other));
    EXPECT_FALSE(FileRename(nfile, Narrow(other)));
    EXPECT_EQ(tolvar_test::ReadFileBytes(other), "other");
    // The file moves to c.txt and back, so that a.txt is in place again for the delete checks.
    EXPECT_TRUE(FileRename(file, dir.File(L"c.txt")));
    EXPECT_TRUE(FileRename(Narrow(dir.File(L"c.txt")), nfile));
    EXPECT_FALSE(FileRename(nfile, std::string(Narrow(other) + std::string("\0x", 2))));

    // Deleting, in all four forms.
    EXPECT_FALSE(FileDelete(std::string(nfile + std::string("\0.bak", 5))));  // would delete a.txt
    EXPECT_TRUE(tolvar_test::PathExists(file));
    EXPECT_TRUE(FileDelete(nfile));
    // The string form has just removed this file, so the second delete reports false: deleting
    // what is not there is no success.
    EXPECT_FALSE(FileDelete(nfile.c_str()));
    EXPECT_TRUE(FileDelete(other.c_str()));
    EXPECT_FALSE(FileDelete(other));
    EXPECT_FALSE(FileDelete(static_cast<const wchar_t*>(nullptr)));
    EXPECT_FALSE(FileDelete(static_cast<const char*>(nullptr)));
}

TEST(FilesByName, CreateDirAndForceDirectories) {
    TempDir dir;
    const std::string base = Narrow(dir.path());
    EXPECT_TRUE(CreateDir(base + "\\one"));
    EXPECT_FALSE(CreateDir(base + "\\one"));  // exists already
    EXPECT_TRUE(CreateDir((base + "\\two").c_str()));
    EXPECT_FALSE(CreateDir(base + "\\x\\y"));  // no parent

    // Makes x, y and z in one call, where CreateDir failed above for want of a parent.
    EXPECT_TRUE(ForceDirectories(base + "\\x\\y\\z"));
    EXPECT_TRUE(DirectoryExists(base + "\\x\\y\\z"));
    // Unlike CreateDir, a folder that exists already counts as success, and a closing backslash
    // makes no difference.
    EXPECT_TRUE(ForceDirectories(base + "\\x\\y\\z\\"));
    EXPECT_TRUE(ForceDirectories(dir.path() + L"\\w1\\w2"));
    EXPECT_TRUE(DirectoryExists(dir.path() + L"\\w1\\w2"));
    EXPECT_FALSE(ForceDirectories(std::string()));
    EXPECT_FALSE(ForceDirectories(std::wstring()));
    // A drive root has no parent to make and exists already, with or without its backslash.
    EXPECT_TRUE(ForceDirectories("C:\\"));
    EXPECT_TRUE(ForceDirectories("C:"));

    // A file in the way, and names that cannot be folders, report false.
    ASSERT_TRUE(tolvar_test::WriteFileBytes(dir.File(L"file"), "x"));
    // The name exists, but as a file: success means a folder is there, not merely that the name is
    // taken.
    EXPECT_FALSE(ForceDirectories(base + "\\file"));
    EXPECT_FALSE(ForceDirectories(base + "\\file\\below"));
    EXPECT_FALSE(ForceDirectories(base + "\\bad|name\\x"));

    // Short relative names: created below the current folder, and reported as they are.
    wchar_t saved[MAX_PATH];
    // The current folder belongs to the whole process, so it is saved here and put back before any
    // result is checked. Windows also cannot remove the temporary folder while it is the current
    // one.
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, saved), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(dir.path().c_str()));
    const bool created = ForceDirectories("ab");
    const bool refused = ForceDirectories("a|");
    const bool wideRefused = ForceDirectories(std::wstring(L"?"));
    SetCurrentDirectoryW(saved);
    EXPECT_TRUE(created);
    EXPECT_TRUE(DirectoryExists(base + "\\ab"));
    EXPECT_FALSE(refused);
    EXPECT_FALSE(wideRefused);
}

// A chain far deeper than any path can be: walked level by level without recursion, so it
// gives false instead of overflowing the stack. The drive does not exist, so nothing is made.
TEST(FilesByName, ForceDirectoriesOfAnAbsurdlyDeepPathFailsCleanly) {
    // Guards the test itself: on a machine with a Q: drive the calls below could start making
    // folders there, so it stops first.
    ASSERT_EQ(GetDriveTypeW(L"Q:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
    std::wstring wide = L"Q:\\no-such-drive";
    // 16 characters plus 20000 times 2 makes 40016, beyond the 32767 or so that Windows allows
    // even for extended paths.
    for (int i = 0; i < 20000; ++i) wide += L"\\a";
    EXPECT_FALSE(ForceDirectories(wide));
    EXPECT_FALSE(ForceDirectories(wide + L"\\"));
    EXPECT_FALSE(ForceDirectories(Narrow(wide)));
}

TEST(FilesByName, SizeOrTimeChangedAndJunctions) {
    TempDir dir;
    const std::wstring file = dir.File(L"f.txt");
    ASSERT_TRUE(tolvar_test::WriteFileBytes(file, "abc"));
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data));
    FILETIME earlier = data.ftLastWriteTime;
    // Flipping the lowest bit moves the time by 100 nanoseconds, forwards or backwards, so it
    // surely differs. One such step has to count as a change.
    earlier.dwLowDateTime ^= 1;
    int isDirectory = -1;
    EXPECT_EQ(FileSizeOrTimeChanged(file, 3, data.ftLastWriteTime, isDirectory), 0);
    EXPECT_EQ(isDirectory, 0);
    EXPECT_EQ(FileSizeOrTimeChanged(file, 4, data.ftLastWriteTime, isDirectory), 1);
    EXPECT_EQ(FileSizeOrTimeChanged(file, 3, earlier, isDirectory), 1);
    // A folder counts as changed whatever size and time are passed, and isDirectory tells the
    // caller why.
    EXPECT_EQ(FileSizeOrTimeChanged(dir.path(), 0, data.ftLastWriteTime, isDirectory), 1);
    EXPECT_EQ(isDirectory, 1);
    EXPECT_EQ(FileSizeOrTimeChanged(dir.File(L"missing"), 0, data.ftLastWriteTime, isDirectory), 1);
    // The previous call left 1 here, so a missing path actively resets it to 0.
    EXPECT_EQ(isDirectory, 0);

    // Zero covers a plain folder, a file, a missing path and null alike, so it does not tell that
    // the path exists.
    EXPECT_EQ(IsDirectoryJunction(dir.path().c_str()), 0);
    EXPECT_EQ(IsDirectoryJunction(file.c_str()), 0);
    EXPECT_EQ(IsDirectoryJunction(dir.File(L"missing").c_str()), 0);
    EXPECT_EQ(IsDirectoryJunction(nullptr), 0);
}

TEST(PathStrings, ThroughTheLibrary) {
    EXPECT_EQ(ExtractFilePath(std::string("C:\\a\\b.txt")), "C:\\a\\");
    // The colon ends the drive part and counts as a delimiter here, even with no backslash after
    // it.
    EXPECT_EQ(ExtractFileName(std::wstring(L"C:file.txt")), L"file.txt");
    // A forward slash is no delimiter to these functions, so the whole string is a file name and
    // the path is empty.
    EXPECT_EQ(ExtractFilePath(std::wstring(L"a/b.txt")), L"");
    EXPECT_EQ(IncludeTrailingPathDelimiter(std::string()), "\\");
    EXPECT_EQ(ExcludeTrailingPathDelimiter(std::wstring(L"C:\\")), L"C:");
    // The last dot belongs to the folder a.b, not to the file c, so the new extension is appended
    // instead of replacing anything.
    EXPECT_EQ(ChangeFileExt(std::string("a.b\\c"), std::string(".log")), "a.b\\c.log");
    EXPECT_EQ(ChangeFileExt(std::wstring(L"a\\b.txt"), std::wstring(L".log")), L"a\\b.log");
    // The first argument is a set of characters, and the result is the zero-based index of the
    // last one found: in C:\a\b the second backslash is at 4.
    EXPECT_EQ(LastDelimiter("\\:", std::string("C:\\a\\b")), 4);
    EXPECT_EQ(LastDelimiter(L":", std::wstring(L"C:\\a")), 1);
    EXPECT_EQ(LastDelimiter(static_cast<const char*>(nullptr), std::string("a\\b")), -1);
    EXPECT_TRUE(IsPathDelimiter(std::string("a\\"), 1));
    // Index 2 is one past the end and -1 lies before the start; both answer false instead of
    // reading outside the string.
    EXPECT_FALSE(IsPathDelimiter(std::wstring(L"a\\"), 2));
    EXPECT_FALSE(IsPathDelimiter(std::wstring(L"a\\"), -1));

    wchar_t current[MAX_PATH];
    DWORD n = GetCurrentDirectoryW(MAX_PATH, current);
    ASSERT_GT(n, 0u);
    std::wstring expected(current, n);
    // Windows ends the current folder with a backslash only at a drive root, while GetCurrentPath
    // does so everywhere. The check avoids doubling it.
    if (expected.back() != L'\\') expected += L'\\';
    EXPECT_EQ(GetCurrentPathW(), expected);
    EXPECT_EQ(GetCurrentPathA(), Ansi(expected));

    wchar_t exe[MAX_PATH];
    n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    EXPECT_EQ(GetModuleNameW(nullptr), std::wstring(exe, n));
    EXPECT_EQ(GetModuleNameA(nullptr), Ansi(std::wstring(exe, n)));
    // This only looks up a module already loaded and adds no reference, so there is nothing to
    // free.
    HMODULE library = GetModuleHandleW(L"Tolvar.dll");
    ASSERT_NE(library, nullptr);
    EXPECT_NE(GetModuleNameW(library).find(L"Tolvar.dll"), std::wstring::npos);
}

TEST(SystemMessages, TextWithoutTheClosingFullStopAndLineBreak) {
    for (unsigned code : {2u, 5u, 32u}) {
        wchar_t raw[256] = {};
        // The expected text comes from Windows itself, so the test holds in whatever language the
        // system speaks.
        DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, raw,
                                 256, nullptr);
        ASSERT_GT(n, 0u) << code;
        std::wstring expected(raw, n);
        while (!expected.empty() && (expected.back() <= L' ' || expected.back() == L'.')) expected.pop_back();
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(SysErrorMessageW(code), expected) << code;
        EXPECT_EQ(SysErrorMessageA(code), Ansi(expected)) << code;
        std::wstring wide = L"old";
        // The result is the caller's own string, not a copy, with its old contents replaced.
        EXPECT_EQ(&SysErrorMessage(code, wide), &wide);
        EXPECT_EQ(wide, expected);
        std::string narrow = "old";
        EXPECT_EQ(SysErrorMessage(code, narrow), Ansi(expected));
    }
    // A code without a system message gives empty text, and below it also clears what the string
    // held.
    EXPECT_EQ(SysErrorMessageA(0x2BADF00Du), "");
    std::wstring text = L"old";
    EXPECT_EQ(SysErrorMessage(0x2BADF00Du, text), L"");
}

// ---- the command line of a child program ------------------------------------------------------

struct ProbeOutput {
    // Stays -1 if the probe prints no count line, so that silence cannot pass for zero arguments.
    int count = -1;
    std::map<int, std::string> words;  // ParamStr(i), decoded
};

std::string Unhex(const std::string& hex) {
    std::string out;
    // Takes two digits at a time, so "622063" becomes "b c". An odd digit at the end is ignored.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

ProbeOutput RunProbe(const std::wstring& commandLine) {
    ProbeOutput result;
    const std::wstring exe = tolvar_test::ExeDir() + L"\\files_param_probe.exe";
    tolvar_test::ChildResult r = tolvar_test::RunChildCommandLine(exe, commandLine);
    // EXPECT and not ASSERT, because an ASSERT returns without a value and this function has to
    // return one.
    EXPECT_TRUE(r.started && !r.timedOut && r.exitCode == 0) << r.output;
    size_t at = 0;
    while (at < r.output.size()) {
        size_t end = r.output.find('\n', at);
        std::string line = r.output.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t eq = line.find('=');
        // Lines without an equals sign are skipped. The rest are "count=2" or an index with a word
        // in hex, such as "1=622063"; hex keeps quotes, spaces and line ends inside a word from
        // upsetting the format.
        if (eq != std::string::npos) {
            std::string key = line.substr(0, eq);
            if (key == "count") {
                result.count = std::stoi(line.substr(eq + 1));
            } else {
                result.words[std::stoi(key)] = Unhex(line.substr(eq + 1));
            }
        }
        // The last line may lack a line end; without this stop, at would wrap round to 0 and
        // parsing would start over.
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return result;
}

TEST(CommandLine, ParamCountAndParamStrOfChosenCommandLines) {
    const std::wstring exe = tolvar_test::ExeDir() + L"\\files_param_probe.exe";
    const std::wstring program = L"\"" + exe + L"\"";
    // The words are the arguments without the program name. In "say ""hi""" six quotes switch
    // quoting on and off and all are dropped; the space falls where quoting is on, so one word,
    // say hi, remains.
    struct Case {
        std::wstring arguments;
        std::vector<std::string> words;
    } cases[] = {
        {L"\"b c\" d", {"b c", "d"}},
        {L"", {}},
        {L"  a\t  b  ", {"a", "b"}},
        // A quote switches quoting and is dropped; a backslash is an ordinary character.
        {L"\"C:\\Program Files\\Vendor\\\" next", {"C:\\Program Files\\Vendor\\", "next"}},
        {L"x \"\" y", {"x", "y"}},  // a pair of quotes before a word is no argument
        {L"a\\\"b c", {"a\\b c"}},
        {L"a\\\\\"b c\" d", {"a\\\\b c", "d"}},
        {L"\"say \"\"hi\"\"\"", {"say hi"}},
        {L"a \"", {"a"}},  // an unclosed quote at the end gives an empty word, not counted
        {L"caf\u00e9", {Ansi(L"caf\u00e9")}},  // in the ANSI code page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.arguments));
        // The whole line is built here, program name first. The name is quoted because the folder
        // may contain spaces.
        ProbeOutput out = RunProbe(program + (c.arguments.empty() ? L"" : L" " + c.arguments));
        ASSERT_EQ(out.count, static_cast<int>(c.words.size()));
        EXPECT_EQ(out.words[0], Ansi(exe));  // the executable's full path, whatever the line says
        // Index 0 is the program, so argument i of the table is ParamStr(i + 1).
        for (size_t i = 0; i < c.words.size(); ++i) EXPECT_EQ(out.words[static_cast<int>(i) + 1], c.words[i]);
        EXPECT_EQ(out.words[out.count + 1], "");
        EXPECT_EQ(out.words[-1], "");
    }
}

TEST(CommandLine, TheProgramNameIsTheFirstWordByTheSameRules) {
    // The backslash before the quote is an ordinary character, so the quote closes the name
    // and two arguments follow.
    const std::wstring exe = tolvar_test::ExeDir() + L"\\files_param_probe.exe";
    ProbeOutput out = RunProbe(L"\"C:\\some dir\\\" a \"b\"");
    ASSERT_EQ(out.count, 2);
    // The line names a path that is not the probe, yet word 0 is still the executable that really
    // runs.
    EXPECT_EQ(out.words[0], Ansi(exe));
    EXPECT_EQ(out.words[1], "a");
    EXPECT_EQ(out.words[2], "b");
}

}  // namespace
