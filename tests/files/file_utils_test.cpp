// The file utility class: existence, versions, the profile folder, paths beside the
// executable, shortcuts (read back through COM), the recursive listing and its links, the
// everyone access list and UTF-16 text files.
#include <windows.h>
#include <aclapi.h>
#include <objidl.h>
#include <sddl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "core/win_handles.h"
#include "link_fixture.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/wine.h"
#include "tolvar/files/file_utils.h"

namespace {

using namespace VxTolvar;
using tolvar_test::Narrow;
using tolvar_test::TempDir;

TEST(FileUtilsExistence, FilesFoldersAndSizes) {
    TempDir dir;
    // The single fixture file goes through the static methods and the free functions, as wide and
    // as narrow text, so the overloads have to agree. Files and folders are told apart: the folder
    // fails the file check and the file fails the folder check.
    const std::wstring file = dir.File(L"f.txt");
    ASSERT_TRUE(tolvar_test::WriteFileBytes(file, "1234567"));
    EXPECT_TRUE(FileUtils::FileExists(file));
    EXPECT_TRUE(FileUtils::FileExists(Narrow(file)));
    EXPECT_TRUE(VxTolvar::FileExists(file));
    EXPECT_TRUE(VxTolvar::FileExists(Narrow(file)));
    EXPECT_FALSE(FileUtils::FileExists(dir.path()));
    EXPECT_FALSE(FileUtils::DirectoryExists(file));
    EXPECT_TRUE(FileUtils::DirectoryExists(dir.path()));
    EXPECT_TRUE(FileUtils::DirectoryExists(Narrow(dir.path())));
    EXPECT_FALSE(FileUtils::FileExists(dir.File(L"missing")));
    EXPECT_FALSE(FileUtils::DirectoryExists(dir.File(L"missing")));
    EXPECT_FALSE(VxTolvar::FileExists(std::string(Narrow(dir.File(L"missing")))));
    // The size counts bytes, so "1234567" gives 7. A missing file gives -1, which no real size can
    // equal.
    EXPECT_EQ(VxTolvar::FileSize(file), 7);
    EXPECT_EQ(VxTolvar::FileSize(dir.File(L"missing")), -1);

    EXPECT_TRUE(FileUtils::CreateDirectoryW(dir.File(L"new")));
    // Making a folder that is already there counts as failure, so a true result means this call
    // made it.
    EXPECT_FALSE(FileUtils::CreateDirectoryW(dir.File(L"new")));
    EXPECT_TRUE(VxTolvar::CreateDir(dir.File(L"new2")));
    // Only the last part of the path is made. The folder "no" does not exist, so the call fails
    // instead of building the parents.
    EXPECT_FALSE(VxTolvar::CreateDir(dir.File(L"no\\parent")));
    EXPECT_TRUE(FileUtils::DirectoryExists(dir.File(L"new2")));
}

TEST(FileUtilsVersions, VersionTextsAndTheirFailures) {
    // The capture must exist before the first lookup, because the successful call is checked for
    // logging nothing and the failing one for its exact error line.
    tolvar_test::LogCapture log;
    std::wstring path = tolvar_test::ExeDir() + L"\\files_versioned.dll";
    std::wstring version;
    ASSERT_TRUE(FileUtils::GetFileVersion(path, version));
    EXPECT_EQ(version, L"2.0.0.41");
    // The path is an in-out argument, since an empty one gets filled in. One that was given must
    // come back unchanged.
    EXPECT_EQ(path, tolvar_test::ExeDir() + L"\\files_versioned.dll");
    EXPECT_TRUE(log.Lines().empty());

    std::wstring bare = tolvar_test::ExeDir() + L"\\files_noversion.dll";
    // A recognisable earlier value shows that a failed lookup leaves the output alone instead of
    // clearing it.
    version = L"kept";
    EXPECT_FALSE(FileUtils::GetFileVersion(bare, version));
    EXPECT_EQ(version, L"kept");
    EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, L"failed to GetFileVersionInfoSize, fileName=" + bare +
                                                  L"(VxTolvar::FileUtils::GetFileVersion)"))
        << Narrow(log.Lines().empty() ? L"" : log.Lines().back());

    // An empty path means the running program, and the path is filled in.
    std::wstring self;
    ASSERT_TRUE(FileUtils::GetFileVersion(self, version));
    wchar_t exe[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    EXPECT_EQ(self, std::wstring(exe, n));
    DWORD ignored = 0;
    // The expected version is worked out separately through the Win32 calls. The size call returns
    // 0 when there is no version resource, so the check for an empty vector stops the test before
    // any data is read.
    std::vector<unsigned char> data(GetFileVersionInfoSizeW(exe, &ignored));
    ASSERT_FALSE(data.empty());
    ASSERT_TRUE(GetFileVersionInfoW(exe, 0, static_cast<DWORD>(data.size()), data.data()));
    // This will point into data and owns nothing, so data has to stay alive and unresized while it
    // is read.
    VS_FIXEDFILEINFO* info = nullptr;
    UINT size = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &size));
    // Each 32-bit half packs two 16-bit numbers, high word first. The halves 0x00020000 and
    // 0x00000029 would read as 2.0.0.41.
    const std::wstring expected = std::to_wstring(HIWORD(info->dwFileVersionMS)) + L"." +
                                  std::to_wstring(LOWORD(info->dwFileVersionMS)) + L"." +
                                  std::to_wstring(HIWORD(info->dwFileVersionLS)) + L"." +
                                  std::to_wstring(LOWORD(info->dwFileVersionLS));
    EXPECT_EQ(version, expected);
    std::wstring current;
    EXPECT_TRUE(FileUtils::GetCurrentFileVersion(current));
    EXPECT_EQ(current, expected);
}

// Sets an environment variable for one test and puts back what was there.
class EnvGuard {
public:
    explicit EnvGuard(const wchar_t* name) : name_(name) {
        // Without a buffer the call returns the length needed, including the closing NUL, or 0
        // when the variable does not exist.
        DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
        if (n > 0) {
            saved_.resize(n);
            // A read that fits returns the length without the NUL, so n - 1 means the whole value
            // arrived. For "C:\ab" the first call gives 6 and this one 5; the resize below then
            // drops the slot of the NUL.
            existed_ = GetEnvironmentVariableW(name, &saved_[0], n) == n - 1;
            saved_.resize(n - 1);
        }
    }
    // A null value deletes the variable, so one that was absent before is absent again and not
    // left behind as an empty text.
    ~EnvGuard() { SetEnvironmentVariableW(name_, existed_ ? saved_.c_str() : nullptr); }
    void Set(const std::wstring& value) { SetEnvironmentVariableW(name_, value.c_str()); }
    void Unset() { SetEnvironmentVariableW(name_, nullptr); }

private:
    // Only the pointer is kept, so the name must outlive the guard. A string literal does.
    const wchar_t* name_;
    std::wstring saved_;
    bool existed_ = false;
};

TEST(FileUtilsPaths, ProfileFolderAndPathsBesideTheExecutable) {
    {
        // The inner scope ends the guard early, so the real profile variable is back before the
        // path checks that follow.
        EnvGuard profile(L"USERPROFILE");
        profile.Set(L"C:\\users\\someone");
        EXPECT_EQ(FileUtils::GetUserProfilePath(), L"C:\\users\\someone");
        profile.Set(std::wstring(260, L'p'));
        EXPECT_EQ(FileUtils::GetUserProfilePath(), L"");  // does not fit the 260-character buffer
        // With its closing NUL this value fills the 260 characters exactly, which makes it the
        // longest one that is returned.
        profile.Set(std::wstring(259, L'p'));
        EXPECT_EQ(FileUtils::GetUserProfilePath(), std::wstring(259, L'p'));
        // An unset variable gives the same empty text as one that is too long, so a caller cannot
        // tell the two apart.
        profile.Unset();
        EXPECT_EQ(FileUtils::GetUserProfilePath(), L"");
    }

    const std::wstring folder = tolvar_test::ExeDir();
    std::wstring wide = L"untouched";
    ASSERT_TRUE(FileUtils::GetCurrentExeBasedFullFilePath(std::wstring(L"sub\\a.txt"), wide));
    EXPECT_EQ(wide, folder + L"\\sub\\a.txt");
    std::string narrow = "untouched";
    ASSERT_TRUE(FileUtils::GetCurrentExeBasedFullFilePath(std::string("b.txt"), narrow));
    EXPECT_EQ(narrow, Narrow(folder) + "\\b.txt");

    // 260 characters or more in all are refused before the fixed buffer is touched.
    const size_t room = 260 - folder.size();
    wide = L"untouched";
    // The separator counts too. With a folder of 40 characters room is 220, and 40 + 1 + 220 = 261
    // is refused with the output left as it was.
    EXPECT_FALSE(FileUtils::GetCurrentExeBasedFullFilePath(std::wstring(room, L'x'), wide));
    EXPECT_EQ(wide, L"untouched");
    narrow = "untouched";
    EXPECT_FALSE(FileUtils::GetCurrentExeBasedFullFilePath(std::string(room, 'x'), narrow));
    EXPECT_FALSE(FileUtils::GetCurrentExeBasedFullFilePath(std::string(5000, 'x'), narrow));
    EXPECT_EQ(narrow, "untouched");
    // Two characters fewer give 40 + 1 + 218 = 259 in the same example, the longest path that
    // still leaves space for the NUL.
    EXPECT_TRUE(FileUtils::GetCurrentExeBasedFullFilePath(std::wstring(room - 2, L'x'), wide));
    EXPECT_EQ(wide.size(), 259u);
}

// The defaults mark a read that never happened: loaded stays false, and the icon index of -1
// differs from the 0 expected of a written link.
struct LinkFields {
    bool loaded = false;
    std::wstring path, arguments, folder, icon;
    int iconIndex = -1;
};

LinkFields ReadShortcut(const std::wstring& file) {
    LinkFields fields;
    // Declared before the interface pointers, because locals are destroyed in reverse order and
    // the pointers must be gone before COM is shut down on this thread.
    VxTolvar::win::ComInit com;
    VxTolvar::win::ComPtr<IShellLinkW> link;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   link.put_void()))) {
        // Loading goes through a second interface of the same object, so what it reads from the
        // file is then available through link.
        VxTolvar::win::ComPtr<IPersistFile> persist;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, persist.put_void()))) {
            if (SUCCEEDED(persist->Load(file.c_str(), STGM_READ))) {
                wchar_t text[MAX_PATH] = {};
                fields.loaded = true;
                // The raw form returns the path as it is stored in the link, without expanding
                // environment variables.
                link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH);
                fields.path = text;
                // One buffer serves all four texts. Emptying it before the next read keeps a call
                // that writes nothing from passing off the previous field as its own.
                text[0] = 0;
                link->GetArguments(text, MAX_PATH);
                fields.arguments = text;
                text[0] = 0;
                link->GetWorkingDirectory(text, MAX_PATH);
                fields.folder = text;
                text[0] = 0;
                link->GetIconLocation(text, MAX_PATH, &fields.iconIndex);
                fields.icon = text;
            }
        }
    }
    return fields;
}

TEST(FileUtilsShortcuts, WrittenFromEitherApartmentAndReadBack) {
    TempDir dir;
    const std::wstring target = dir.File(L"app\\tool.exe");
    ASSERT_TRUE(tolvar_test::WriteFileBytes(target, "MZ"));
    // No icon file is created; only its path is stored in the link and compared.
    const std::wstring icon = dir.File(L"app\\tool.ico");
    struct Case {
        DWORD apartment;
        const wchar_t* name;
        std::wstring icon;
    } cases[] = {
        {COINIT_APARTMENTTHREADED, L"sta.lnk", icon},
        {COINIT_MULTITHREADED, L"mta.lnk", icon},  // a thread already in the other apartment
        {COINIT_MULTITHREADED, L"noicon.lnk", L""},
    };
    for (const Case& c : cases) {
        const std::wstring shortcut = dir.File(c.name);
        // A thread keeps the apartment it first enters, so each case needs a fresh thread. Joining
        // at once keeps the captured references valid and makes sure the link is written before it
        // is read.
        std::thread([&] {
            HRESULT hr = CoInitializeEx(nullptr, c.apartment);
            FileUtils::CreateShortcut(target, L"--flag \"two words\"", shortcut, c.icon);
            // Only a successful initialisation may be balanced by an uninitialise call.
            if (SUCCEEDED(hr)) CoUninitialize();
        }).join();
        LinkFields fields = ReadShortcut(shortcut);
        ASSERT_TRUE(fields.loaded) << Narrow(c.name);
        EXPECT_EQ(fields.path, target);
        EXPECT_EQ(fields.arguments, L"--flag \"two words\"");
        // No working folder is passed in; it has to be derived from the target's parent folder.
        EXPECT_EQ(fields.folder, dir.File(L"app"));
        EXPECT_EQ(fields.icon, c.icon);
        if (!c.icon.empty()) {
            EXPECT_EQ(fields.iconIndex, 0);
        }
    }
    // Into a folder that does not exist: no file, no crash.
    FileUtils::CreateShortcut(target, L"", dir.File(L"missing\\x.lnk"), L"");
    EXPECT_FALSE(tolvar_test::PathExists(dir.File(L"missing\\x.lnk")));
}

// Takes a copy, so the caller's list keeps its order. The tests do not depend on the order of
// enumeration, but duplicates survive the sort and a file listed twice still fails the comparison.
std::vector<std::wstring> Sorted(std::vector<std::wstring> list) {
    std::sort(list.begin(), list.end());
    return list;
}

TEST(FileUtilsListing, AllFilesBelowAFolderButNoDotFolders) {
    TempDir dir;
    // Dot names occur as a folder at the top, as a folder further down and as a plain file. The
    // two folders are skipped with their contents, while .dotfile is listed.
    for (const wchar_t* name : {L"a.txt", L"sub\\b.txt", L"sub\\deep\\c.txt", L".git\\config", L"sub\\.hidden\\d.txt",
                                L".dotfile"}) {
        ASSERT_TRUE(tolvar_test::WriteFileBytes(dir.File(name), "x"));
    }
    ASSERT_TRUE(tolvar_test::MakeDirs(dir.File(L"empty")));
    // The entry put in beforehand shows that results are appended to the list and do not replace
    // it.
    std::vector<std::wstring> files = {L"kept"};
    FileUtils::GetFolderAllFile(dir.path(), files);
    EXPECT_EQ(Sorted(files), Sorted({L"kept", dir.File(L"a.txt"), dir.File(L"sub\\b.txt"), dir.File(L"sub\\deep\\c.txt"),
                                     dir.File(L".dotfile")}));

    files.clear();
    // An empty folder and a missing one both add nothing, so the list does not tell them apart.
    FileUtils::GetFolderAllFile(dir.File(L"empty"), files);
    FileUtils::GetFolderAllFile(dir.File(L"missing"), files);
    EXPECT_TRUE(files.empty());
    // A NUL inside the folder text would list the folder entry itself, over and over.
    FileUtils::GetFolderAllFile(dir.path() + std::wstring(L"\0x", 2), files);
    EXPECT_TRUE(files.empty());
}

TEST(FileUtilsListing, LinksAreNeitherEnteredNorListed) {
    files_test::LinkTree tree = files_test::OpenLinkTree(L"FileUtilsGetFolderAllFile");
    if (!tree.unusable.empty()) GTEST_SKIP() << tree.unusable;
    // Checked before the walk so that earlier damage is not blamed on it, and again afterwards to
    // show that listing changed nothing behind the links.
    ASSERT_EQ(files_test::CanaryFiles(), files_test::ExpectedCanaryFiles());
    std::vector<std::wstring> files;
    FileUtils::GetFolderAllFile(tree.root, files);
    EXPECT_EQ(Sorted(files), Sorted({tree.root + L"\\top.txt", tree.root + L"\\sub\\file.txt",
                                     tree.root + L"\\sub\\deeper\\file.txt"}));
    EXPECT_EQ(files_test::CanaryFiles(), files_test::ExpectedCanaryFiles());
}

// The world group's entry of a file's access list, read back from the file.
bool EveryoneMask(const std::wstring& path, ACCESS_MASK& mask, DWORD& aceCount) {
    // Reading the access list needs only READ_CONTROL. The backup flag lets the same call open a
    // folder as well as a file.
    VxTolvar::win::UniqueFile file(CreateFileW(path.c_str(), READ_CONTROL,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) return false;
    // This points into the memory held by descriptor, so it must not be freed on its own or used
    // once descriptor is gone.
    PACL dacl = nullptr;
    VxTolvar::win::UniqueLocal descriptor;
    DWORD rc = GetSecurityInfo(file.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                               descriptor.put());
    file.reset();
    // Success with a null list means the object has no access list at all, so there is no entry to
    // report.
    if (rc != ERROR_SUCCESS || !dacl) return false;
    bool found = false;
    // Counts entries of every type and group, not just the matching one, so the caller can see
    // whether others remain.
    aceCount = dacl->AceCount;
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    VxTolvar::win::UniqueSid everyone;
    // One sub-authority of value 0 under the world authority makes S-1-1-0, the Everyone group.
    AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, everyone.put());
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        // The cast fits only plain allow entries, so other types are passed over, though they are
        // still in the count.
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace)) || ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        // The SID is stored inside the entry from SidStart onwards, so the address of that field
        // is the SID itself. If several entries match, the last mask wins.
        if (EqualSid(&ace->SidStart, everyone.get())) {
            mask = ace->Mask;
            found = true;
        }
    }
    return found;
}

TEST(FileUtilsPermissions, EveryoneGetsFullAccess) {
    TempDir dir;
    const std::wstring file = dir.File(L"shared.txt");
    ASSERT_TRUE(tolvar_test::WriteFileBytes(file, "x"));
    FileUtils::SetFilePermissionToEveryone(file.c_str());
    // A null path has to return without a crash.
    FileUtils::SetFilePermissionToEveryone(nullptr);
    ACCESS_MASK mask = 0;
    DWORD aces = 0;
    ASSERT_TRUE(EveryoneMask(file, mask, aces));
    // Wine keeps no access lists: it maps them to Unix mode bits and reads back an entry
    // for everyone synthesised from them, which then holds read, write and execute.
    const ACCESS_MASK readWriteExecute = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE;
    // Other bits are masked away first, so further rights in the entry do not matter, but none of
    // these may be missing.
    EXPECT_EQ(mask & readWriteExecute, readWriteExecute) << std::hex << mask;
    if (!tolvar_test::RunningUnderWine()) {
        EXPECT_EQ(aces, 1u);  // the new list replaced the old one
    }
}

TEST(FileUtilsUnicodeText, ByteOrderMarksAndOddLengths) {
    TempDir dir;
    // The bytes contain NULs, so most cases give an explicit length. The literals are split after
    // \xFE because A is a hex digit and would otherwise be read as part of the escape.
    struct Case {
        std::string bytes;
        // True for a mark of either byte order. Reading the text does not depend on it: "ABC\0"
        // has no mark and still gives "C".
        bool unicode;
        // Surrogate pairs stay intact: the bytes 3D D8 00 DE are the little-endian units D83D
        // DE00, which together are U+1F600.
        std::wstring text;
    } cases[] = {
        {std::string("\xFF\xFE" "A\0B\0", 6), true, L"AB"},
        {std::string("\xFF\xFE" "A\0\0\0B\0", 8), true, std::wstring(L"A\0B", 3)},  // NULs are kept
        {std::string("\xFF\xFE" "A\0B", 5), true, L"A"},                            // odd last byte dropped
        {std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), true, L"\U0001F600"},
        {std::string("\xFE\xFF\0A\0B", 6), true, L"AB"},  // big-endian: swapped, not garbage
        {"\xFF\xFE", true, L""},
        {"\xFF", false, L""},
        {"", false, L""},
        {std::string("ABC\0", 4), false, L"C"},  // no mark: the first two bytes are skipped all the same
    };
    int i = 0;
    for (const Case& c : cases) {
        // The counter moves on here, so the next line subtracts 1 to name the same file. A failure
        // message therefore shows 1 for the case stored in t0.txt.
        const std::string path = Narrow(dir.File(L"t" + std::to_wstring(i++) + L".txt"));
        ASSERT_TRUE(tolvar_test::WriteFileBytes(dir.File(L"t" + std::to_wstring(i - 1) + L".txt"), c.bytes));
        EXPECT_EQ(FileUtils::IsFileUnicode(path), c.unicode) << i;
        EXPECT_EQ(FileUtils::GetUnicodeString(path), c.text) << i;
    }
    // A file that cannot be read gives the same answers as an empty one: no mark and no text.
    EXPECT_FALSE(FileUtils::IsFileUnicode(Narrow(dir.File(L"missing.txt"))));
    EXPECT_EQ(FileUtils::GetUnicodeString(Narrow(dir.File(L"missing.txt"))), L"");
    EXPECT_FALSE(FileUtils::IsFileUnicode(Narrow(dir.path())));
}

}  // namespace
