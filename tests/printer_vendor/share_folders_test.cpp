// The share folders on the drives that tests/wine/setup.d/30-files-fixtures.sh adds to the
// prefix: C: (system) and Z: fixed as always, D: and F: fixed, E: removable, N: network. The
// registry values read and written ("ReceivePath" under the console user's hive, the DFS
// drive name) are put back after every test, and the folders made on the drives removed.
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/win_handles.h"
#include "printer_vendor/share_folders_internal.h"
#include "support/child_process.h"
#include "support/log_capture.h"
#include "support/own_user.h"
#include "support/temp_dir.h"
#include "tolvar/printer_vendor/share_folders.h"

namespace {

using namespace FileInfo;
using tolvar_test::Narrow;
using tolvar_test::OwnSid;
namespace win = VxTolvar::win;

// A registry value under `root`\`key` for one test: whatever was there (value and the keys
// of the path) is put back afterwards.
class RegValueGuard {
public:
    RegValueGuard(HKEY root, std::wstring keyPath, std::wstring name) : root_(root), key_(keyPath), name_(name) {
        // Note the first key of the path that does not exist yet: it is deleted afterwards.
        std::wstring path;
        size_t at = 0;
        while (at != std::wstring::npos) {
            size_t next = key_.find(L'\\', at);
            path = key_.substr(0, next);
            win::UniqueHKey probe;
            if (RegOpenKeyExW(root_, path.c_str(), 0, KEY_READ, probe.put()) != ERROR_SUCCESS) {
                firstCreated_ = path;
                break;
            }
            at = next == std::wstring::npos ? next : next + 1;
        }
        win::UniqueHKey key;
        if (firstCreated_.empty() && RegOpenKeyExW(root_, key_.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS) {
            DWORD size = 0;
            if (RegQueryValueExW(key.get(), name_.c_str(), nullptr, &type_, nullptr, &size) == ERROR_SUCCESS) {
                saved_.resize(size);
                existed_ =
                    RegQueryValueExW(key.get(), name_.c_str(), nullptr, &type_, saved_.data(), &size) == ERROR_SUCCESS;
            }
        }
        Delete();
    }
    ~RegValueGuard() {
        if (!firstCreated_.empty()) {
            RegDeleteTreeW(root_, firstCreated_.c_str());
            return;
        }
        win::UniqueHKey key;
        if (RegOpenKeyExW(root_, key_.c_str(), 0, KEY_ALL_ACCESS, key.put()) != ERROR_SUCCESS) return;
        if (existed_) {
            RegSetValueExW(key.get(), name_.c_str(), 0, type_, saved_.data(), static_cast<DWORD>(saved_.size()));
        } else {
            RegDeleteValueW(key.get(), name_.c_str());
        }
    }
    bool Set(const std::wstring& value) {
        win::UniqueHKey key;
        if (RegCreateKeyExW(root_, key_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr) !=
            ERROR_SUCCESS)
            return false;
        return RegSetValueExW(key.get(), name_.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    void Delete() {
        win::UniqueHKey key;
        if (RegOpenKeyExW(root_, key_.c_str(), 0, KEY_ALL_ACCESS, key.put()) != ERROR_SUCCESS) return;
        RegDeleteValueW(key.get(), name_.c_str());
    }
    // The value as stored now; "<none>" when there is none.
    std::wstring Get() const {
        wchar_t text[512] = {};
        DWORD size = sizeof text - sizeof(wchar_t);
        if (RegGetValueW(root_, key_.c_str(), name_.c_str(), RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
            return L"<none>";
        return text;
    }

private:
    HKEY root_;
    std::wstring key_, name_, firstCreated_;
    bool existed_ = false;
    DWORD type_ = REG_NONE;
    std::vector<BYTE> saved_;
};

bool IsFolder(const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

class ShareFolders : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the fixture's drives the data drive would be Z:, the Linux root: nothing may
        // be created there, so the tests do not run.
        struct Drive {
            const wchar_t* root;
            UINT type;
        } expected[] = {{L"C:\\", DRIVE_FIXED},     {L"D:\\", DRIVE_FIXED},  {L"E:\\", DRIVE_REMOVABLE},
                        {L"F:\\", DRIVE_FIXED},     {L"N:\\", DRIVE_REMOTE}};
        for (const Drive& d : expected) {
            if (GetDriveTypeW(d.root) != d.type) {
                GTEST_SKIP() << "the drives of tests/wine/setup.d/30-files-fixtures.sh are not in this prefix ("
                             << Narrow(d.root) << " has type " << GetDriveTypeW(d.root) << ")";
            }
        }
        sid_ = OwnSid();
        ASSERT_FALSE(sid_.empty());
        receive_.reset(new RegValueGuard(HKEY_USERS, sid_ + L"\\SOFTWARE\\Veltrix\\Hubrix\\Tandel", L"ReceivePath"));
        dfs_.reset(new RegValueGuard(HKEY_CLASSES_ROOT, L"Drive\\shellex\\ContextMenuHandlers\\DFSDriveMenu",
                                     L"DfsDriveName"));
        for (const wchar_t* drive : {L"D:", L"E:", L"F:"}) Clean(drive);
    }
    void TearDown() override {
        receive_.reset();
        dfs_.reset();
        for (const wchar_t* drive : {L"D:", L"E:", L"F:"}) Clean(drive);
    }
    // Everything the tests put on a fixture drive.
    static void Clean(const std::wstring& drive) {
        for (const wchar_t* name : {L"\\Veltrix Share", L"\\ORVEL Mivra-link", L"\\Chosen", L"\\Backup", L"\\Document",
                                    L"\\Screenshot", L"\\VxMirror", L"\\Quipo", L"\\Mivra-link", L"\\blocker.txt"}) {
            const std::wstring path = drive + name;
            tolvar_test::RemoveTree(path);
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(path.c_str());
        }
    }
    std::wstring sid_;
    std::unique_ptr<RegValueGuard> receive_;
    std::unique_ptr<RegValueGuard> dfs_;
};

TEST_F(ShareFolders, TheDataDriveIsTheFirstOtherFixedDrive) {
    tolvar_test::LogCapture log;
    EXPECT_EQ(GetAvailableSaveDriver(), L'D');
    std::wstring path = L"untouched";
    ASSERT_TRUE(GetVxSharePath(path, VeltrixShare));
    EXPECT_EQ(path, L"D:\\Veltrix Share");
    ASSERT_TRUE(GetVxSharePath(path, OrvelMivraLink));
    EXPECT_EQ(path, L"D:\\ORVEL Mivra-link");
    ASSERT_TRUE(GetVxSharePath(path, static_cast<VeltrixShareName>(7)));  // any other value: the main brand
    EXPECT_EQ(path, L"D:\\Veltrix Share");
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ShareFolders, TheDfsDriveIsSkippedWhateverTheCaseOfItsLetter) {
    tolvar_test::LogCapture log;
    const std::wstring skip = L"Distribute File Driver Can Not Be DefaultDriver(FileInfo::GetAvailableSaveDriver)";
    ASSERT_TRUE(dfs_->Set(L"d:"));
    EXPECT_EQ(GetAvailableSaveDriver(), L'F');  // E: is removable
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, skip));
    log.Clear();
    ASSERT_TRUE(dfs_->Set(L"D"));
    EXPECT_EQ(GetAvailableSaveDriver(), L'F');
    EXPECT_EQ(log.Lines().size(), 1u);
    log.Clear();
    ASSERT_TRUE(dfs_->Set(L"F:\\"));
    EXPECT_EQ(GetAvailableSaveDriver(), L'D');  // chosen before F: is reached
    EXPECT_TRUE(log.Lines().empty());
    ASSERT_TRUE(dfs_->Set(L""));
    EXPECT_EQ(GetAvailableSaveDriver(), L'D');
}

TEST_F(ShareFolders, WithoutAStoredPathTheDefaultIsUsedAndStored) {
    tolvar_test::LogCapture log;
    EXPECT_EQ(GetConsoleUserSidString(), sid_);
    EXPECT_EQ(GetGlobalVxSharePath(VeltrixShare, false), L"D:\\Veltrix Share");
    EXPECT_EQ(receive_->Get(), L"D:\\Veltrix Share");
    EXPECT_FALSE(IsFolder(L"D:\\Veltrix Share"));
    EXPECT_TRUE(log.Contains(LOG_LEVEL_INFO,
                             L"vxshare: GetReceiveSavePath() : get current path failed(FileInfo::GetGlobalVxSharePath)"));

    // An empty stored text counts as none; with `create` the folder is made.
    ASSERT_TRUE(receive_->Set(L""));
    EXPECT_EQ(GetGlobalVxSharePath(OrvelMivraLink, true), L"D:\\ORVEL Mivra-link");
    EXPECT_TRUE(IsFolder(L"D:\\ORVEL Mivra-link"));
    EXPECT_EQ(receive_->Get(), L"D:\\ORVEL Mivra-link");
}

TEST_F(ShareFolders, AStoredPathIsKeptOnlyWhereItCanBeUsed) {
    ASSERT_TRUE(tolvar_test::MakeDirs(L"E:\\Chosen"));
    ASSERT_TRUE(tolvar_test::WriteFileBytes(L"D:\\blocker.txt", "a file"));
    struct Case {
        std::wstring stored;
        std::wstring used;
    } cases[] = {
        {L"F:\\Chosen\\Share", L"F:\\Chosen\\Share"},  // missing, on a fixed drive: kept
        {L"E:\\Chosen", L"E:\\Chosen"},                // existing folder, on a removable drive: kept
        {L"E:\\Missing\\Share", L"D:\\Veltrix Share"},  // missing on a removable drive: the default
        {L"N:\\Missing\\Share", L"D:\\Veltrix Share"},  // missing on a network drive: the default
        {L"D:\\blocker.txt", L"D:\\Veltrix Share"},     // a file, not a folder: the default
        {L"Q:\\No\\Such\\Drive", L"D:\\Veltrix Share"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.stored));
        ASSERT_TRUE(receive_->Set(c.stored));
        EXPECT_EQ(GetGlobalVxSharePath(VeltrixShare, false), c.used);
        EXPECT_EQ(receive_->Get(), c.used);  // a replaced path is replaced in the registry too
    }
    // A kept path that does not exist yet is created on request.
    ASSERT_TRUE(receive_->Set(L"F:\\Chosen\\Share"));
    EXPECT_EQ(GetGlobalVxSharePath(VeltrixShare, true), L"F:\\Chosen\\Share");
    EXPECT_TRUE(IsFolder(L"F:\\Chosen\\Share"));
    // The replacement is created too when asked.
    ASSERT_TRUE(receive_->Set(L"E:\\Missing\\Share"));
    EXPECT_EQ(GetGlobalVxSharePath(OrvelMivraLink, true), L"D:\\ORVEL Mivra-link");
    EXPECT_TRUE(IsFolder(L"D:\\ORVEL Mivra-link"));
}

TEST_F(ShareFolders, ADriveRelativeOrRelativeStoredPathIsRefused) {
    // Each text names a folder that exists, but through a current directory (F:'s, or the
    // process's, both F:\ here) rather than as the folder the user chose; "F:" would put the
    // subfolders at the drive's root.
    ASSERT_TRUE(tolvar_test::MakeDirs(L"F:\\Chosen"));
    wchar_t saved[MAX_PATH] = {};
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, saved), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(L"F:\\"));
    struct RestoreDirectory {
        const wchar_t* path;
        ~RestoreDirectory() { SetCurrentDirectoryW(path); }
    } restore{saved};
    for (const wchar_t* stored : {L"F:", L"F:Chosen", L"Chosen", L"\\Chosen"}) {
        SCOPED_TRACE(Narrow(stored));
        ASSERT_TRUE(receive_->Set(stored));
        EXPECT_EQ(GetGlobalVxSharePath(VeltrixShare, false), L"D:\\Veltrix Share");
        EXPECT_EQ(receive_->Get(), L"D:\\Veltrix Share");
    }
    ASSERT_TRUE(receive_->Set(L"F:"));
    EXPECT_EQ(GetVxShareBackupPath(VeltrixShare, true), L"D:\\Veltrix Share\\Backup");
    EXPECT_FALSE(IsFolder(L"F:\\Backup"));
}

TEST_F(ShareFolders, SubfoldersOfTheShareFolder) {
    ASSERT_TRUE(receive_->Set(L"F:\\Chosen"));
    struct Case {
        std::wstring (*get)(VeltrixShareName, bool);
        VeltrixShareName name;
        const wchar_t* sub;
    } cases[] = {
        {GetVxShareBackupPath, VeltrixShare, L"Backup"},     {GetVxShareDocumentPath, VeltrixShare, L"Document"},
        {GetVxShareScreenShotPath, VeltrixShare, L"Screenshot"}, {GetVxMirrorPath, VeltrixShare, L"VxMirror"},
        {GetVxShareRecvFilePath, VeltrixShare, L"Veltrix Share"}, {GetReceiveSavePath, VeltrixShare, L"Quipo"},
        {GetReceiveSavePath, OrvelMivraLink, L"Mivra-link"},  {GetReceiveSavePath, static_cast<VeltrixShareName>(7), L"Quipo"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.get(c.name, false), std::wstring(L"F:\\Chosen\\") + c.sub);
        EXPECT_FALSE(IsFolder(std::wstring(L"F:\\Chosen\\") + c.sub));
    }
    EXPECT_EQ(GetVxShareBackupPath(VeltrixShare, true), L"F:\\Chosen\\Backup");
    EXPECT_TRUE(IsFolder(L"F:\\Chosen\\Backup"));

    // A drive root as share folder takes the subfolder directly.
    ASSERT_TRUE(receive_->Set(L"F:\\"));
    EXPECT_EQ(GetVxShareBackupPath(VeltrixShare, false), L"F:\\Backup");
    EXPECT_EQ(GetReceiveSavePath(OrvelMivraLink, false), L"F:\\Mivra-link");
}

TEST_F(ShareFolders, FoldersThatCannotBeCreated) {
    tolvar_test::LogCapture log;
    // The stored path lies below a file: kept (missing, on a fixed drive), but it cannot be made.
    ASSERT_TRUE(tolvar_test::WriteFileBytes(L"D:\\blocker.txt", "a file"));
    ASSERT_TRUE(receive_->Set(L"D:\\blocker.txt\\Share"));
    EXPECT_EQ(GetGlobalVxSharePath(VeltrixShare, true), L"");
    EXPECT_TRUE(log.Contains(LOG_LEVEL_INFO, L"vxshare: CreateRecursiveDirectory() error (FileInfo::GetGlobalVxSharePath)"));
    EXPECT_EQ(GetVxShareDocumentPath(VeltrixShare, true), L"");
    EXPECT_TRUE(log.Contains(LOG_LEVEL_INFO, L"vxshare: CreateRecursiveDirectory() error "
                                             L"(FileInfo::`anonymous-namespace'::GetVxShareSubPath)"));
    EXPECT_EQ(GetVxShareDocumentPath(VeltrixShare, false), L"D:\\blocker.txt\\Share\\Document");

    // The default folder blocked by a file: logged, and the path given all the same.
    log.Clear();
    ASSERT_TRUE(tolvar_test::WriteFileBytes(L"D:\\Veltrix Share", "a file"));
    EXPECT_EQ(GetReceiveDefaultSavePath(VeltrixShare, true), L"D:\\Veltrix Share");
    EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, L"create directory failed(FileInfo::GetReceiveDefaultSavePath)"));
}

TEST_F(ShareFolders, TheSharesCommandPrintsTheFoldersInEffect) {
    ASSERT_TRUE(receive_->Set(L"F:\\Chosen"));
    const std::wstring tolvar = tolvar_test::ExeDir() + L"\\tolvar.exe";
    tolvar_test::ChildResult r = tolvar_test::RunChild(tolvar, L"shares --json");
    ASSERT_TRUE(r.started && !r.timedOut);
    ASSERT_EQ(r.exitCode, 0u) << r.output;
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(r.output, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << r.output;
    ASSERT_EQ(j["shares"].size(), 2u);
    const nlohmann::ordered_json& main = j["shares"][0];
    std::string keys;
    for (auto it = main.begin(); it != main.end(); ++it) keys += it.key() + " ";
    EXPECT_EQ(keys, "brand default folder backup document screenshot mirror receivedFiles receive ");
    EXPECT_EQ(main["brand"], "Veltrix Share");
    EXPECT_EQ(main["default"], "D:\\Veltrix Share");
    EXPECT_EQ(main["folder"], "F:\\Chosen");
    EXPECT_EQ(main["backup"], "F:\\Chosen\\Backup");
    EXPECT_EQ(main["receivedFiles"], "F:\\Chosen\\Veltrix Share");
    EXPECT_EQ(main["receive"], "F:\\Chosen\\Quipo");
    const nlohmann::ordered_json& second = j["shares"][1];
    EXPECT_EQ(second["brand"], "ORVEL Mivra-link");
    EXPECT_EQ(second["default"], "D:\\ORVEL Mivra-link");
    EXPECT_EQ(second["receive"], "F:\\Chosen\\Mivra-link");
    EXPECT_FALSE(IsFolder(L"F:\\Chosen"));  // nothing is created

    r = tolvar_test::RunChild(tolvar, L"shares");
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_NE(r.output.find("  Folder:           F:\\Chosen"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("  Receive:          F:\\Chosen\\Mivra-link"), std::string::npos) << r.output;
    EXPECT_EQ(tolvar_test::RunChild(tolvar, L"shares extra").exitCode, 2u);
}

}  // namespace
