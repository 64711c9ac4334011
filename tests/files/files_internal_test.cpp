// Internals of the file subsystem that the live calls cannot show under Wine.
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/files_internal.h"
#include "support/temp_dir.h"
#include "support/wine.h"
#include "tolvar/files/directory_ops.h"
#include "tolvar/files/file_info.h"
#include "tolvar/files/file_utils.h"
#include "tolvar/streams/file_item.h"
#include "unix_side.h"

namespace {

using namespace VxTolvar;

TEST(EveryoneAcl, OneEntryGrantingTheWorldGroupEveryRight) {
    win::UniqueLocal acl = files_detail::EveryoneFullAccessAcl();
    ASSERT_TRUE(acl);
    SECURITY_DESCRIPTOR descriptor;
    ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    // The descriptor only points at the list, so acl must stay alive until the conversion is done.
    ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, static_cast<PACL>(acl.get()), FALSE));
    LPWSTR text = nullptr;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(&descriptor, SDDL_REVISION_1,
                                                                     DACL_SECURITY_INFORMATION, &text, nullptr));
    // The converted text is allocated with LocalAlloc, so this owner frees it even when the
    // comparison fails.
    win::UniqueLocal owned(text);
    // A is an allow entry and WD the Everyone group.
    EXPECT_STREQ(text, L"D:(A;;0xffffffff;;;WD)");
}

}  // namespace

// ---- tree deletes against links, made and swapped from the other side ------------------------

namespace {

using tolvar_test::PathExists;
using tolvar_test::ReadFileBytes;
using tolvar_test::TempDir;
using tolvar_test::WriteFileBytes;

enum class Delete { Deep, DeepWide, PathFiles, Directory };

const char* NameOf(Delete d) {
    switch (d) {
        case Delete::Deep: return "DeleteDeepDirectory";
        case Delete::DeepWide: return "DeleteDeepDirectoryW";
        case Delete::PathFiles: return "DeletePathFiles";
        default: return "DeleteDirectory";
    }
}

void RunDelete(Delete d, const std::wstring& root) {
    switch (d) {
        case Delete::Deep: DeleteDeepDirectory(tolvar_test::Narrow(root).c_str()); break;
        case Delete::DeepWide: DeleteDeepDirectoryW(root); break;
        case Delete::PathFiles: DeletePathFiles(root); break;
        case Delete::Directory: DeleteDirectory(root.c_str()); break;
    }
}

// dir\canary (outside every tree): keep.txt, ro.txt (read-only), inner\deep.txt; dir\empty (an
// empty folder, which Wine deletes when asked to remove a link to it).
struct Canary {
    explicit Canary(const TempDir& dir) : root(dir.File(L"canary")), empty(dir.File(L"empty")) {
        EXPECT_TRUE(WriteFileBytes(root + L"\\keep.txt", "keep"));
        EXPECT_TRUE(WriteFileBytes(root + L"\\ro.txt", "read-only"));
        EXPECT_TRUE(WriteFileBytes(root + L"\\inner\\deep.txt", "deep"));
        EXPECT_TRUE(SetFileAttributesW((root + L"\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
        EXPECT_TRUE(tolvar_test::MakeDirs(empty));
    }
    ~Canary() { SetFileAttributesW((root + L"\\ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL); }
    void ExpectIntact(const char* what) const {
        EXPECT_EQ(ReadFileBytes(root + L"\\keep.txt"), "keep") << what;
        EXPECT_EQ(ReadFileBytes(root + L"\\ro.txt"), "read-only") << what;
        EXPECT_EQ(ReadFileBytes(root + L"\\inner\\deep.txt"), "deep") << what;
        EXPECT_NE(GetFileAttributesW((root + L"\\ro.txt").c_str()) & FILE_ATTRIBUTE_READONLY, 0u) << what;
        EXPECT_TRUE(PathExists(empty)) << what;
    }
    std::wstring root;
    std::wstring empty;
};

void LayOutPlainTree(const std::wstring& tree) {
    ASSERT_TRUE(WriteFileBytes(tree + L"\\top.txt", "top"));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(WriteFileBytes(tree + L"\\sub\\f" + std::to_wstring(i) + L".txt", "f"));
}

constexpr Delete kEveryDelete[] = {Delete::Deep, Delete::DeepWide, Delete::PathFiles, Delete::Directory};

TEST(TreeDeletesAgainstLinks, LinksInTheTreeNeverReachTheirTargets) {
    const std::string unavailable = files_test::LinksUnavailable();
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
    for (Delete d : kEveryDelete) {
        TempDir dir;
        Canary canary(dir);
        const std::wstring tree = dir.File(L"tree");
        LayOutPlainTree(tree);
        ASSERT_TRUE(files_test::MakeLink(tree + L"\\file-link", canary.root + L"\\keep.txt", false));
        ASSERT_TRUE(files_test::MakeLink(tree + L"\\sub\\ro-link", canary.root + L"\\ro.txt", false));
        ASSERT_TRUE(files_test::MakeLink(tree + L"\\folder-link", canary.root, true));
        ASSERT_TRUE(files_test::MakeLink(tree + L"\\sub\\empty-link", canary.empty, true));
        RunDelete(d, tree);
        canary.ExpectIntact(NameOf(d));
        EXPECT_FALSE(PathExists(tree + L"\\top.txt")) << NameOf(d);
        EXPECT_FALSE(PathExists(tree + L"\\sub\\f0.txt")) << NameOf(d);
        // Windows removes each link through its own handle. Under Wine every handle of a Linux
        // link is its target, so the links stay (and so do the folders holding them).
        if (!tolvar_test::RunningUnderWine()) {
            EXPECT_FALSE(PathExists(tree)) << NameOf(d);
        }
    }
}

// The swap of the seam: once, when the walk is about to open `trigger`, `victim` becomes a
// link to the canary.
struct Swap {
    std::wstring trigger;
    std::wstring victim;
    std::wstring movedTo;
    std::wstring target;
    bool done = false;
    bool swapped = false;
};
Swap* activeSwap = nullptr;

void SwapOnce(const std::wstring& entryName) {
    Swap* s = activeSwap;
    if (!s || s->done || entryName != s->trigger) return;
    s->done = true;
    s->swapped = files_test::SwapForFolderLink(s->victim, s->movedTo, s->target);
}

struct HookScope {
    explicit HookScope(Swap& swap) {
        activeSwap = &swap;
        files_detail::SetTreeWalkHook(&SwapOnce);
    }
    ~HookScope() {
        files_detail::SetTreeWalkHook(nullptr);
        activeSwap = nullptr;
    }
};

// A subfolder swapped for a link between the listing of its parent and its own open (what a
// junction does on Windows in a race); and the folder the walk holds, renamed away and
// replaced by a link, while the walk deletes inside it.
TEST(TreeDeletesAgainstLinks, AFolderSwappedForALinkDuringTheWalk) {
    const std::string unavailable = files_test::LinksUnavailable();
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
    for (Delete d : kEveryDelete) {
        for (const wchar_t* trigger : {L"sub", L"f0.txt"}) {
            TempDir dir;
            Canary canary(dir);
            const std::wstring tree = dir.File(L"tree");
            LayOutPlainTree(tree);
            // The canary's own names, so that a walk led into it finds what it expects.
            for (int i = 0; i < 3; ++i) {
                ASSERT_TRUE(WriteFileBytes(canary.root + L"\\f" + std::to_wstring(i) + L".txt", "canary"));
            }
            Swap swap{trigger, tree + L"\\sub", dir.File(L"moved"), canary.root};
            {
                HookScope hook(swap);
                RunDelete(d, tree);
            }
            const std::string what = std::string(NameOf(d)) + " swap at " + tolvar_test::Narrow(trigger);
            EXPECT_TRUE(swap.done) << what;
            canary.ExpectIntact(what.c_str());
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(ReadFileBytes(canary.root + L"\\f" + std::to_wstring(i) + L".txt"), "canary") << what;
            }
            // On Windows the held folder cannot be renamed at all (it is held without delete
            // sharing); renames from the Linux side ignore Wine's share modes.
            if (!tolvar_test::RunningUnderWine() && std::wstring(trigger) == L"f0.txt") {
                EXPECT_FALSE(swap.swapped) << what;
            }
            SetFileAttributesW((canary.root + L"\\ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
            RemoveDirectoryW(swap.victim.c_str());  // the link, if the walk left it
            DeleteFileW(swap.victim.c_str());
        }
    }
}

}  // namespace

namespace {

// A file link is listed like any file (listing it follows nothing); a folder link is neither
// entered nor listed.
TEST(ListingsAgainstLinks, FileLinksAreListedFolderLinksAreNotEntered) {
    const std::string unavailable = files_test::LinksUnavailable();
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
    tolvar_test::TempDir dir;
    ASSERT_TRUE(tolvar_test::WriteFileBytes(dir.File(L"outside\\target.txt"), "t"));
    const std::wstring tree = dir.File(L"tree");
    ASSERT_TRUE(tolvar_test::WriteFileBytes(tree + L"\\plain.txt", "p"));
    ASSERT_TRUE(files_test::MakeLink(tree + L"\\file-link.txt", dir.File(L"outside\\target.txt"), false));
    ASSERT_TRUE(files_test::MakeLink(tree + L"\\folder-link", dir.File(L"outside"), true));
    std::vector<std::wstring> files;
    GetFolderAllFile(tree, files);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::wstring>{tree + L"\\file-link.txt", tree + L"\\plain.txt"}));
    EXPECT_EQ(tolvar_test::ReadFileBytes(dir.File(L"outside\\target.txt")), "t");
}

}  // namespace

// ---- opens confined below a root, against links made from the other side ----------------------

namespace {

using tolvar_test::Narrow;

// outside\secret.txt and outside\victim.txt, which no confined open may read or change.
struct Outside {
    explicit Outside(const TempDir& dir) : folder(dir.File(L"outside")) {
        EXPECT_TRUE(WriteFileBytes(folder + L"\\secret.txt", "secret"));
        EXPECT_TRUE(WriteFileBytes(folder + L"\\victim.txt", "victim"));
    }
    void ExpectIntact(const std::string& what) const {
        EXPECT_EQ(ReadFileBytes(folder + L"\\secret.txt"), "secret") << what;
        EXPECT_EQ(ReadFileBytes(folder + L"\\victim.txt"), "victim") << what;
    }
    std::wstring folder;
};

// A link is refused as one (Windows sees the link) or as a handle that is not the entry
// (Wine opens the target and only the handle's name tells).
void ExpectRefusedAsLink(unsigned int code, const std::string& what) {
    EXPECT_TRUE(code == ERROR_CANT_ACCESS_FILE || code == ERROR_CANT_RESOLVE_FILENAME) << what << ": " << code;
}

TEST(ConfinedOpensAgainstLinks, HandleSimpleFileRefusesLinksBelowItsRootInEveryMode) {
    const std::string unavailable = files_test::LinksUnavailable();
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
    TempDir dir;
    Outside outside(dir);
    const std::wstring root = dir.File(L"root");
    ASSERT_TRUE(WriteFileBytes(root + L"\\sub\\plain.txt", "plain"));
    ASSERT_TRUE(files_test::MakeLink(root + L"\\dlink", outside.folder, true));
    ASSERT_TRUE(files_test::MakeLink(root + L"\\flink.txt", outside.folder + L"\\secret.txt", false));
    ASSERT_TRUE(files_test::MakeLink(root + L"\\sub\\flink.txt", outside.folder + L"\\victim.txt", false));
    for (const wchar_t* name : {L"dlink\\secret.txt", L"flink.txt", L"sub\\flink.txt", L"sub/../dlink/victim.txt",
                                L"dlink/victim.txt"}) {
        // read, write, both, both with sharing, create (which would truncate)
        for (unsigned int mode : {0x0u, 0x1u, 0x2u, 0x42u, 0xFFFFu}) {
            const std::string what = Narrow(name) + " mode " + std::to_string(mode);
            SimpleFileItem item;
            item.RelativeName = name;
            HandleSimpleFile file(root, item);
            EXPECT_FALSE(file.Open(mode)) << what;
            EXPECT_EQ(file.GetHandleStream(), nullptr) << what;
            if (std::wstring(name).find(L"..") == std::wstring::npos) ExpectRefusedAsLink(file.GetLastErrorCode(), what);
        }
    }
    outside.ExpectIntact("HandleSimpleFile");
    // The plain entries below the root still open, and a file is still made where none was.
    SimpleFileItem plain;
    plain.RelativeName = L"sub\\plain.txt";
    HandleSimpleFile reader(root, plain);
    ASSERT_TRUE(reader.Open(0));
    char bytes[8] = {};
    EXPECT_EQ(reader.GetHandleStream()->Read(bytes, sizeof bytes), 5u);
    EXPECT_EQ(std::string(bytes, 5), "plain");
    SimpleFileItem fresh;
    fresh.RelativeName = L"sub/fresh.txt";
    HandleSimpleFile writer(root, fresh);
    ASSERT_TRUE(writer.Open(0xFFFF));
    EXPECT_EQ(writer.GetHandleStream()->Write("new", 3), 3u);
    writer.Close();
    EXPECT_EQ(ReadFileBytes(root + L"\\sub\\fresh.txt"), "new");
    SimpleFileItem missingFolder;
    missingFolder.RelativeName = L"nowhere\\x.txt";
    HandleSimpleFile absent(root, missingFolder);
    EXPECT_FALSE(absent.Open(0));
    EXPECT_EQ(absent.GetLastErrorCode(), static_cast<unsigned int>(ERROR_PATH_NOT_FOUND));
}

TEST(ConfinedOpensAgainstLinks, CopyFileFuncNeitherReadsNorWritesThroughLinks) {
    const std::string unavailable = files_test::LinksUnavailable();
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
    TempDir dir;
    Outside outside(dir);
    const std::wstring source = dir.File(L"src");
    const std::wstring target = dir.File(L"dst");
    ASSERT_TRUE(WriteFileBytes(source + L"\\plain.txt", "plain"));
    ASSERT_TRUE(WriteFileBytes(source + L"\\wd\\victim.txt", "overwritten"));
    ASSERT_TRUE(WriteFileBytes(source + L"\\wf.txt", "overwritten"));
    ASSERT_TRUE(files_test::MakeLink(source + L"\\dlink", outside.folder, true));
    ASSERT_TRUE(files_test::MakeLink(source + L"\\flink.txt", outside.folder + L"\\secret.txt", false));
    ASSERT_TRUE(tolvar_test::MakeDirs(target));
    ASSERT_TRUE(files_test::MakeLink(target + L"\\wd", outside.folder, true));
    ASSERT_TRUE(files_test::MakeLink(target + L"\\wf.txt", outside.folder + L"\\victim.txt", false));
    const std::string from = Narrow(source);
    const std::string to = Narrow(target);
    // Reading through a link of the source side.
    EXPECT_FALSE(FileInfo::CopyFileFunc(from, to, "dlink\\secret.txt"));
    EXPECT_FALSE(FileInfo::CopyFileFunc(from, to, "flink.txt"));
    EXPECT_FALSE(PathExists(target + L"\\dlink"));
    EXPECT_FALSE(PathExists(target + L"\\flink.txt"));
    // Writing through a link of the target side: a folder link, a file link.
    EXPECT_FALSE(FileInfo::CopyFileFunc(from, to, "wd\\victim.txt"));
    EXPECT_FALSE(FileInfo::CopyFileFunc(from, to, "wd/victim.txt"));
    EXPECT_FALSE(FileInfo::CopyFileFunc(from, to, "wf.txt"));
    outside.ExpectIntact("CopyFileFunc");
    EXPECT_EQ(ReadFileBytes(outside.folder + L"\\wd\\victim.txt"), "");  // nothing made beside it either
    // Plain files still copy, replacing what was there, with the source's last-write time.
    ASSERT_TRUE(WriteFileBytes(target + L"\\plain.txt", "older and longer"));
    EXPECT_TRUE(FileInfo::CopyFileFunc(from, to, "plain.txt"));
    EXPECT_EQ(ReadFileBytes(target + L"\\plain.txt"), "plain");
    EXPECT_EQ(FileInfo::GetFileLastModifiedEx(Narrow(source + L"\\plain.txt").c_str()),
              FileInfo::GetFileLastModifiedEx(Narrow(target + L"\\plain.txt").c_str()));
}

// The access list as text (Wine synthesises it from the Unix mode bits, which a change alters).
std::wstring DaclText(const std::wstring& path) {
    DWORD needed = 0;
    GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    std::vector<char> buffer(needed ? needed : 1);
    if (!GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, buffer.data(), needed, &needed)) return L"";
    LPWSTR text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(buffer.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                              &text, nullptr)) {
        return L"";
    }
    win::UniqueLocal owned(text);
    return text;
}

TEST(ConfinedOpensAgainstLinks, SetFilePermissionToEveryoneLeavesALinksTargetAlone) {
    const std::string unavailable = files_test::LinksUnavailable();
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
    TempDir dir;
    Outside outside(dir);
    const std::wstring target = outside.folder + L"\\secret.txt";
    ASSERT_TRUE(files_test::MakeLink(dir.File(L"file-link.txt"), target, false));
    ASSERT_TRUE(files_test::MakeLink(dir.File(L"folder-link"), outside.folder, true));
    const std::wstring fileBefore = DaclText(target);
    const std::wstring folderBefore = DaclText(outside.folder);
    ASSERT_FALSE(fileBefore.empty());
    FileUtils::SetFilePermissionToEveryone(dir.File(L"file-link.txt").c_str());
    FileUtils::SetFilePermissionToEveryone(dir.File(L"folder-link").c_str());
    FileUtils::SetFilePermissionToEveryone(dir.File(L"folder-link\\").c_str());
    EXPECT_EQ(Narrow(DaclText(target)), Narrow(fileBefore));
    EXPECT_EQ(Narrow(DaclText(outside.folder)), Narrow(folderBefore));
    // A plain file beside them is changed: the check above could see a change.
    const std::wstring plain = dir.File(L"plain.txt");
    ASSERT_TRUE(WriteFileBytes(plain, "p"));
    const std::wstring plainBefore = DaclText(plain);
    EXPECT_EQ(plainBefore, fileBefore);  // the same starting point as the target
    FileUtils::SetFilePermissionToEveryone(plain.c_str());
    EXPECT_NE(Narrow(DaclText(plain)), Narrow(plainBefore));
    const std::wstring folder = dir.File(L"plain-folder");
    ASSERT_TRUE(tolvar_test::MakeDirs(folder));
    const std::wstring folderBeforeChange = DaclText(folder);
    FileUtils::SetFilePermissionToEveryone((folder + L"\\").c_str());
    EXPECT_NE(Narrow(DaclText(folder)), Narrow(folderBeforeChange));
}

}  // namespace
