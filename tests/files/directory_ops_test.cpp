// Folder trees: the deletes (with read-only, hidden and linked entries), refused paths, folder
// chains and copies with security attributes (read back, since Wine enforces no access list).
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/win_handles.h"
#include "link_fixture.h"
#include "support/own_user.h"
#include "support/temp_dir.h"
#include "support/wine.h"
#include "tolvar/files/directory_ops.h"
#include "tolvar/files/file_primitives.h"

namespace {

using namespace VxTolvar;
using tolvar_test::Narrow;
using tolvar_test::OwnSid;
using tolvar_test::PathExists;
using tolvar_test::TempDir;

// A tree with nested folders, a read-only file, a hidden file and a hidden folder.
void LayOutTree(const std::wstring& root, bool readOnly) {
    ASSERT_TRUE(tolvar_test::WriteFileBytes(root + L"\\a.txt", "a"));
    ASSERT_TRUE(tolvar_test::WriteFileBytes(root + L"\\one\\two\\b.txt", "b"));
    ASSERT_TRUE(tolvar_test::WriteFileBytes(root + L"\\one\\hidden\\c.txt", "c"));
    ASSERT_TRUE(tolvar_test::WriteFileBytes(root + L"\\one\\h.txt", "h"));
    ASSERT_TRUE(tolvar_test::MakeDirs(root + L"\\empty"));
    SetFileAttributesW((root + L"\\one\\hidden").c_str(), FILE_ATTRIBUTE_HIDDEN);
    SetFileAttributesW((root + L"\\one\\h.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
    if (readOnly) {
        ASSERT_TRUE(tolvar_test::WriteFileBytes(root + L"\\one\\ro.txt", "r"));
        ASSERT_TRUE(SetFileAttributesW((root + L"\\one\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    }
}

TEST(DeleteTrees, DeepDeletesRemoveWholeTrees) {
    TempDir dir;
    for (int form = 0; form < 2; ++form) {
        const std::wstring root = dir.File(L"tree" + std::to_wstring(form));
        LayOutTree(root, false);
        const int result = form == 0 ? DeleteDeepDirectory(Narrow(root).c_str()) : DeleteDeepDirectoryW(root);
        EXPECT_NE(result, 0) << form;
        EXPECT_FALSE(PathExists(root)) << form;
    }
    EXPECT_EQ(DeleteDeepDirectory(Narrow(dir.File(L"missing")).c_str()), 0);
    EXPECT_EQ(DeleteDeepDirectoryW(dir.File(L"missing")), 0);
    EXPECT_EQ(DeleteDeepDirectory(nullptr), 0);

    // A read-only file is not made writable: it stays, and so does the folder holding it.
    const std::wstring kept = dir.File(L"kept");
    LayOutTree(kept, true);
    EXPECT_EQ(DeleteDeepDirectoryW(kept + L"\\"), 0);
    EXPECT_TRUE(PathExists(kept + L"\\one\\ro.txt"));
    EXPECT_FALSE(PathExists(kept + L"\\a.txt"));
    EXPECT_FALSE(PathExists(kept + L"\\one\\two"));
    SetFileAttributesW((kept + L"\\one\\ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(DeleteTrees, DeletePathFilesRemovesReadOnlyAndHiddenEntries) {
    TempDir dir;
    for (const wchar_t* ending : {L"", L"\\"}) {
        const std::wstring root = dir.File(L"tree");
        LayOutTree(root, true);
        EXPECT_NE(DeletePathFiles(root + ending), 0) << Narrow(ending);
        EXPECT_FALSE(PathExists(root)) << Narrow(ending);
    }
    EXPECT_EQ(DeletePathFiles(dir.File(L"missing")), 0);
}

TEST(DeleteTrees, DeleteDirectoryRemovesReadOnlyAndHiddenEntriesSilently) {
    TempDir dir;
    const std::wstring root = dir.File(L"tree");
    LayOutTree(root, true);
    DeleteDirectory(root.c_str());
    EXPECT_FALSE(PathExists(root));
    DeleteDirectory(dir.File(L"missing").c_str());  // nothing to do, nothing reported
    DeleteDirectory(nullptr);
    EXPECT_TRUE(PathExists(dir.path()));
}

TEST(DeleteTrees, WildcardsNeverWidenADelete) {
    TempDir dir;
    LayOutTree(dir.File(L"keep1"), false);
    LayOutTree(dir.File(L"keep2"), false);
    const std::wstring star = dir.File(L"keep*");
    const std::wstring question = dir.File(L"keep?");
    DeleteDirectory(star.c_str());
    DeleteDirectory(question.c_str());
    EXPECT_EQ(DeleteDeepDirectory(Narrow(star).c_str()), 0);
    EXPECT_EQ(DeleteDeepDirectoryW(question), 0);
    EXPECT_EQ(DeletePathFiles(star), 0);
    EXPECT_EQ(DeletePathFiles(dir.File(L"keep1") + std::wstring(L"\0\\..", 4)), 0);  // a NUL inside
    for (const wchar_t* name : {L"keep1\\a.txt", L"keep2\\one\\two\\b.txt"}) EXPECT_TRUE(PathExists(dir.File(name)));
}

// "" and "X:" would become a drive's root once "\" is added. They are tried with the current
// folder on the fixture drive D: (a folder of the build tree), so a regression could only
// empty that.
TEST(DeleteTrees, EmptyPathsAndBareDrivesAreRefused) {
    if (GetDriveTypeW(L"D:\\") != DRIVE_FIXED) {
        GTEST_SKIP() << "needs the fixture drive D: of tests/wine/setup.d/30-files-fixtures.sh";
    }
    const std::wstring sentinel = L"D:\\refusal-sentinel\\keep.txt";
    ASSERT_TRUE(tolvar_test::WriteFileBytes(sentinel, "keep"));
    wchar_t saved[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, saved), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(L"D:\\refusal-sentinel"));
    const int deep = DeleteDeepDirectory("");
    const int deepDrive = DeleteDeepDirectory("D:");
    const int deepWide = DeleteDeepDirectoryW(L"");
    const int pathFiles = DeletePathFiles(L"");
    const int pathFilesDrive = DeletePathFiles(L"d:");
    DeleteDirectory(L"");
    DeleteDirectory(L"D:");
    SetCurrentDirectoryW(saved);
    EXPECT_EQ(deep, 0);
    EXPECT_EQ(deepDrive, 0);
    EXPECT_EQ(deepWide, 0);
    EXPECT_EQ(pathFiles, 0);
    EXPECT_EQ(pathFilesDrive, 0);
    EXPECT_EQ(tolvar_test::ReadFileBytes(sentinel), "keep");
    tolvar_test::RemoveTree(L"D:\\refusal-sentinel");
}

// ---- links: every delete and listing on a tree with links to the canary and a cycle ----------

std::vector<std::wstring> RegularFiles(const std::wstring& root) {
    return {root + L"\\top.txt", root + L"\\sub\\file.txt", root + L"\\sub\\deeper\\file.txt"};
}

void ExpectLinksHandled(const files_test::LinkTree& tree, int result, bool hasResult) {
    EXPECT_EQ(files_test::CanaryFiles(), files_test::ExpectedCanaryFiles());  // nothing outside the tree
    for (const std::wstring& file : RegularFiles(tree.root)) EXPECT_FALSE(PathExists(file)) << Narrow(file);
    EXPECT_FALSE(PathExists(tree.root + L"\\sub\\deeper"));
    // Windows removes each link through its own handle. Under Wine a Linux link's handle is its
    // target (only the handle's name tells), so the walk refuses to touch the links and they
    // stay, and so do the folders holding them.
    if (tolvar_test::RunningUnderWine()) {
        EXPECT_TRUE(PathExists(tree.root + L"\\sub\\loop"));
        GTEST_SKIP() << "Wine: every handle of a Linux link is its target, so the walk leaves the links in place";
    }
    EXPECT_FALSE(PathExists(tree.root));
    if (hasResult) {
        EXPECT_NE(result, 0);
    }
}

class LinkedTrees : public ::testing::TestWithParam<const wchar_t*> {};

TEST_P(LinkedTrees, DeletesRemoveLinksAndLeaveTheirTargets) {
    const std::wstring name = GetParam();
    files_test::LinkTree tree = files_test::OpenLinkTree(name);
    if (!tree.unusable.empty()) GTEST_SKIP() << tree.unusable;
    ASSERT_EQ(files_test::CanaryFiles(), files_test::ExpectedCanaryFiles());
    int result = 0;
    bool hasResult = true;
    if (name == L"DeleteDeepDirectory") {
        result = DeleteDeepDirectory(Narrow(tree.root).c_str());
    } else if (name == L"DeleteDeepDirectoryW") {
        result = DeleteDeepDirectoryW(tree.root);
    } else if (name == L"DeletePathFiles") {
        result = DeletePathFiles(tree.root);
    } else {
        DeleteDirectory(tree.root.c_str());
        hasResult = false;
    }
    ExpectLinksHandled(tree, result, hasResult);
}

INSTANTIATE_TEST_SUITE_P(EveryDelete, LinkedTrees,
                         ::testing::Values(L"DeleteDeepDirectory", L"DeleteDeepDirectoryW", L"DeletePathFiles",
                                           L"DeleteDirectory"),
                         [](const ::testing::TestParamInfo<const wchar_t*>& info) { return Narrow(info.param); });

TEST(ListTrees, GetFolderAllFileNeitherEntersNorListsLinks) {
    files_test::LinkTree tree = files_test::OpenLinkTree(L"GetFolderAllFile");
    if (!tree.unusable.empty()) GTEST_SKIP() << tree.unusable;
    ASSERT_EQ(files_test::CanaryFiles(), files_test::ExpectedCanaryFiles());
    std::vector<std::wstring> files;
    GetFolderAllFile(tree.root, files);
    std::sort(files.begin(), files.end());
    std::vector<std::wstring> expected = RegularFiles(tree.root);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
    EXPECT_EQ(files_test::CanaryFiles(), files_test::ExpectedCanaryFiles());
    // A folder symbolic link is no junction (under Wine the tag cannot be read at all, which
    // gives 0 as well; the verdict on tags is tested natively).
    EXPECT_EQ(IsDirectoryJunction((tree.root + L"\\abs-canary").c_str()), 0);

    TempDir dir;
    ASSERT_TRUE(tolvar_test::WriteFileBytes(dir.File(L"x\\.svn\\y.txt"), "y"));
    ASSERT_TRUE(tolvar_test::MakeDirs(dir.File(L"empty")));
    files.assign(1, L"kept");
    GetFolderAllFile(dir.path(), files);
    GetFolderAllFile(dir.File(L"empty"), files);
    EXPECT_EQ(files, std::vector<std::wstring>{L"kept"});
}

// ---- folder chains and copies with security attributes --------------------------------------

// Holds a self-relative security descriptor made from SDDL.
class Descriptor {
public:
    explicit Descriptor(const wchar_t* sddl) {
        ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, sd_.put(), nullptr);
        attributes_ = {sizeof attributes_, sd_.get(), FALSE};
    }
    SECURITY_ATTRIBUTES* attributes() { return sd_ ? &attributes_ : nullptr; }

private:
    VxTolvar::win::UniqueLocal sd_;
    SECURITY_ATTRIBUTES attributes_ = {};
};

// The access list of a file or folder as SDDL ("" when it cannot be read).
std::wstring DaclOf(const std::wstring& path) {
    VxTolvar::win::UniqueFile h(CreateFileW(path.c_str(), READ_CONTROL,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h) return L"";
    VxTolvar::win::UniqueLocal sd;
    DWORD rc = GetSecurityInfo(h.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr,
                               sd.put());
    h.reset();
    if (rc != ERROR_SUCCESS) return L"";
    VxTolvar::win::UniqueLocal text;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(sd.get(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                              reinterpret_cast<LPWSTR*>(text.put()), nullptr))
        return L"";
    return static_cast<const wchar_t*>(text.get());
}

// The mask of the access-allowed entry for everyone (WD) in an SDDL access list; 0 when none.
unsigned long EveryoneAllowed(const std::wstring& sddl) {
    size_t at = sddl.find(L";;;WD)");
    if (at == std::wstring::npos) return 0;
    size_t open = sddl.rfind(L"(A;", at);
    if (open == std::wstring::npos) return 0;
    std::wstring entry = sddl.substr(open + 1, at - open - 1);  // A;flags;rights
    std::wstring rights = entry.substr(entry.rfind(L';') + 1);
    if (rights == L"FA") return FILE_ALL_ACCESS;
    if (rights == L"FR") return FILE_GENERIC_READ;
    return std::wcstoul(rights.c_str(), nullptr, 16);
}

TEST(CreateTrees, DeepDirectoriesLevelByLevel) {
    TempDir dir;
    const std::string base = Narrow(dir.path());
    EXPECT_EQ(CreateDeepDirectory((base + "\\x\\y\\z").c_str(), nullptr), 1);
    EXPECT_TRUE(PathExists(dir.File(L"x\\y\\z")));
    EXPECT_EQ(CreateDeepDirectory((base + "\\x\\y\\z").c_str(), nullptr), 1);
    EXPECT_EQ(CreateDeepDirectory((base + "\\\\p\\\\q\\").c_str(), nullptr), 1);  // empty parts vanish
    EXPECT_TRUE(PathExists(dir.File(L"p\\q")));
    EXPECT_EQ(CreateDeepDirectory(nullptr, nullptr), 0);
    ASSERT_TRUE(tolvar_test::WriteFileBytes(dir.File(L"file"), "x"));
    EXPECT_EQ(CreateDeepDirectory((base + "\\file\\below").c_str(), nullptr), 0);
    EXPECT_EQ(CreateDeepDirectory(("C:\\" + std::string(257, 'l')).c_str(), nullptr), 0);  // 260 characters

    // Paths the cutting at "\" would misread create nothing below the current folder.
    wchar_t saved[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, saved), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(dir.path().c_str()));
    const int unc = CreateDeepDirectory("\\\\server\\share\\folder", nullptr);
    const int rootRelative = CreateDeepDirectory("\\rootrel\\folder", nullptr);
    const int slashed = CreateDeepDirectory("//server/share", nullptr);
    const int wildcard = CreateDeepDirectory("wild*\\x", nullptr);
    SetCurrentDirectoryW(saved);
    EXPECT_EQ(unc, 0);
    EXPECT_EQ(rootRelative, 0);
    EXPECT_EQ(slashed, 0);
    EXPECT_EQ(wildcard, 0);
    for (const wchar_t* name : {L"server", L"rootrel", L"wild*"}) EXPECT_FALSE(PathExists(dir.File(name)));
    EXPECT_FALSE(PathExists(L"C:\\rootrel"));
}

TEST(CreateTrees, TheLevelsCarryTheGivenSecurity) {
    TempDir dir;
    // Only SYSTEM and this user, nobody else: a default folder would let everyone read.
    const std::wstring asked = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;" + OwnSid() + L")";
    Descriptor descriptor(asked.c_str());
    ASSERT_NE(descriptor.attributes(), nullptr);
    ASSERT_EQ(CreateDeepDirectory(Narrow(dir.File(L"s\\t")).c_str(), descriptor.attributes()), 1);
    // Wine maps the list to mode bits (here rwx------) and reads back one made from them,
    // which lacks only the "protected" flag.
    const std::wstring expected = tolvar_test::RunningUnderWine() ? L"D:" + asked.substr(3) : asked;
    for (const wchar_t* level : {L"s", L"s\\t"}) EXPECT_EQ(DaclOf(dir.File(level)), expected) << Narrow(level);
    EXPECT_NE(DaclOf(dir.path()), expected);  // the parent keeps its own
}

TEST(CopyWithSecurity, AnIdenticalCopyInPiecesWithTheGivenSecurity) {
    TempDir dir;
    std::string payload(200000, '\0');
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7 + i / 251);
    const std::wstring source = dir.File(L"source.bin");
    ASSERT_TRUE(tolvar_test::WriteFileBytes(source, payload));
    const std::wstring target = dir.File(L"target.bin");
    ASSERT_TRUE(tolvar_test::WriteFileBytes(target, "old target"));
    EXPECT_EQ(CopyFileWithSecurityAttr(Narrow(source).c_str(), Narrow(target).c_str(), nullptr), 1);
    EXPECT_EQ(tolvar_test::ReadFileBytes(target), payload);

    // Read-only for everyone: read back, compared with what was asked.
    Descriptor readOnly(L"D:P(A;;FR;;;WD)");
    const std::wstring guarded = dir.File(L"guarded.bin");
    EXPECT_EQ(CopyFileWithSecurityAttr(Narrow(source).c_str(), Narrow(guarded).c_str(), readOnly.attributes()), 1);
    EXPECT_EQ(tolvar_test::ReadFileBytes(guarded), payload);
    const std::wstring dacl = DaclOf(guarded);
    if (tolvar_test::RunningUnderWine()) {
        // Wine maps the list to mode bits (r--r--r--) and reads back one made up from them.
        const unsigned long mask = EveryoneAllowed(dacl);
        EXPECT_EQ(mask & FILE_READ_DATA, static_cast<unsigned long>(FILE_READ_DATA)) << Narrow(dacl);
        EXPECT_EQ(mask & (FILE_WRITE_DATA | FILE_APPEND_DATA), 0u) << Narrow(dacl);
    } else {
        EXPECT_EQ(dacl, L"D:P(A;;FR;;;WD)");
    }
    SetFileAttributesW(guarded.c_str(), FILE_ATTRIBUTE_NORMAL);

    // No temporary file is left beside the targets.
    WIN32_FIND_DATAW entry;
    VxTolvar::win::UniqueFind find(FindFirstFileW(dir.File(L"*.copying").c_str(), &entry));
    EXPECT_EQ(find.get(), INVALID_HANDLE_VALUE);
}

TEST(CopyWithSecurity, AFailedCopyLeavesTheTargetAsItWas) {
    TempDir dir;
    const std::wstring source = dir.File(L"source.txt");
    const std::wstring target = dir.File(L"target.txt");
    ASSERT_TRUE(tolvar_test::WriteFileBytes(source, "new contents"));
    ASSERT_TRUE(tolvar_test::WriteFileBytes(target, "precious"));
    const std::string s = Narrow(source);
    const std::string t = Narrow(target);

    EXPECT_EQ(CopyFileWithSecurityAttr(Narrow(dir.File(L"missing.txt")).c_str(), t.c_str(), nullptr), 0);
    EXPECT_EQ(tolvar_test::ReadFileBytes(target), "precious");

    // A source another handle holds without sharing cannot be opened: the target survives.
    VxTolvar::win::UniqueFile held(CreateFileW(source.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(held.get(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(CopyFileWithSecurityAttr(s.c_str(), t.c_str(), nullptr), 0);
    held.reset();
    EXPECT_EQ(tolvar_test::ReadFileBytes(target), "precious");

    // Onto itself, however spelt, and onto a hard link of itself.
    for (const std::wstring& same : {source, dir.File(L".\\SOURCE.TXT"), dir.File(L"x\\..\\source.txt")}) {
        EXPECT_EQ(CopyFileWithSecurityAttr(s.c_str(), Narrow(same).c_str(), nullptr), 0) << Narrow(same);
        EXPECT_EQ(tolvar_test::ReadFileBytes(source), "new contents");
    }
    const std::wstring link = dir.File(L"hardlink.txt");
    if (CreateHardLinkW(link.c_str(), source.c_str(), nullptr)) {
        EXPECT_EQ(CopyFileWithSecurityAttr(s.c_str(), Narrow(link).c_str(), nullptr), 0);
        EXPECT_EQ(tolvar_test::ReadFileBytes(source), "new contents");
    }

    // A target that cannot be replaced (read-only) stays, and no temporary file is left.
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(CopyFileWithSecurityAttr(s.c_str(), t.c_str(), nullptr), 0);
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(tolvar_test::ReadFileBytes(target), "precious");
    EXPECT_EQ(CopyFileWithSecurityAttr(s.c_str(), Narrow(dir.File(L"no\\folder\\t.txt")).c_str(), nullptr), 0);
    EXPECT_EQ(CopyFileWithSecurityAttr(nullptr, t.c_str(), nullptr), 0);
    EXPECT_EQ(CopyFileWithSecurityAttr(s.c_str(), nullptr, nullptr), 0);
    WIN32_FIND_DATAW entry;
    VxTolvar::win::UniqueFind find(FindFirstFileW(dir.File(L"*.copying").c_str(), &entry));
    EXPECT_EQ(find.get(), INVALID_HANDLE_VALUE);
}

}  // namespace

namespace {

// Targets up to the longest path CopyFileA takes (259 characters): the temporary copy beside
// the target is longer than the target, yet the copy succeeds wherever CopyFileA would.
TEST(CopyWithSecurity, TargetsUpToTheLongestPathAreCopied) {
    TempDir dir;
    const std::wstring source = dir.File(L"source.txt");
    ASSERT_TRUE(tolvar_test::WriteFileBytes(source, "long-named copy"));
    const std::wstring folder = dir.File(L"d");
    ASSERT_TRUE(tolvar_test::MakeDirs(folder));
    for (size_t length : {size_t(246), size_t(250), size_t(259)}) {
        const size_t nameChars = length - folder.size() - 1;
        ASSERT_LE(nameChars, 255u);
        const std::wstring target = folder + L"\\" + std::wstring(nameChars - 4, L'n') + L".txt";
        ASSERT_EQ(target.size(), length);
        EXPECT_EQ(CopyFileWithSecurityAttr(Narrow(source).c_str(), Narrow(target).c_str(), nullptr), 1) << length;
        EXPECT_EQ(tolvar_test::ReadFileBytes(target), "long-named copy") << length;
        // ... and once more over the existing target.
        EXPECT_EQ(CopyFileWithSecurityAttr(Narrow(source).c_str(), Narrow(target).c_str(), nullptr), 1) << length;
        DeleteFileW(target.c_str());
    }
    // Nothing is left behind beside the targets.
    WIN32_FIND_DATAW entry;
    win::UniqueFind find(FindFirstFileW((folder + L"\\*.copying").c_str(), &entry));
    EXPECT_FALSE(find.valid());
}

}  // namespace
