// Hives (save, load, restore, replace) and the service-path rewrite under HKEY_LOCAL_MACHINE.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "registry/registry_test_support.h"
#include "support/temp_dir.h"
#include "support/wine.h"

namespace regtest {
namespace {

// Enables one privilege of the process token for the scope, then puts it back as it was.
class PrivilegeScope {
public:
    // Each early return leaves enabled_ false, so the destructor then restores nothing and the
    // caller has to check enabled() before relying on the privilege.
    explicit PrivilegeScope(const wchar_t* name) {
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token_.put())) return;
        TOKEN_PRIVILEGES wanted = {};
        wanted.PrivilegeCount = 1;
        wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (!LookupPrivilegeValueW(nullptr, name, &wanted.Privileges[0].Luid)) return;
        // The call returns TRUE even when the token does not hold the privilege and reports that
        // only as ERROR_NOT_ALL_ASSIGNED, so the last error is part of the test and must be read
        // before any other call. previous_ receives just what was changed: for a privilege already
        // enabled its count is 0, and the restore changes nothing.
        DWORD size = sizeof(previous_);
        enabled_ = AdjustTokenPrivileges(token_.get(), FALSE, &wanted, sizeof(previous_), &previous_, &size) &&
                   GetLastError() == ERROR_SUCCESS;
    }
    ~PrivilegeScope() {
        // Only this scope's own change is undone, so two scopes for different privileges can be
        // alive together, as in the tests below.
        if (enabled_) AdjustTokenPrivileges(token_.get(), FALSE, &previous_, 0, nullptr, nullptr);
    }
    bool enabled() const { return enabled_; }

private:
    VxTolvar::win::UniqueHandle token_;
    TOKEN_PRIVILEGES previous_ = {};
    bool enabled_ = false;
};

using Hives = ScratchKeyTest;

TEST_F(Hives, SaveNeedsTheBackupPrivilegeAndLoadTheRestorePrivilege) {
    SetRawString(L"H", L"v", L"in the hive");
    MakeKey(L"H\\child");
    tolvar_test::TempDir dir;
    const std::wstring file = dir.File(L"saved.hiv");
    RegistryUtils registry;

    // The refusals come first, while the privilege is still off; a scope opened earlier in the
    // test would hide them.
    EXPECT_FALSE(registry.SaveKey(Sub(L"H"), file));
    EXPECT_EQ(LastResult(registry), ERROR_PRIVILEGE_NOT_HELD);
    EXPECT_FALSE(registry.SaveKey(Sub(L"missing"), file));
    {
        PrivilegeScope backup(SE_BACKUP_NAME);
        ASSERT_TRUE(backup.enabled());
        ASSERT_TRUE(registry.SaveKey(Sub(L"H"), file));
        EXPECT_EQ(LastResult(registry), 0);
    }
    // One mask checks two things. A missing file gives INVALID_FILE_ATTRIBUTES, 0xFFFFFFFF, which
    // has the directory bit set, so the result would be 0x10 and not 0; a directory gives the same
    // 0x10.
    EXPECT_EQ(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);

    const std::wstring mount = UniqueName(L"TolvarHive");
    RegistryUtils users;
    users.SetRootKey(HKEY_USERS);
    // 1234 is planted as a marker. It is still there after the refused load and again at the end
    // of the test, so neither the loads nor the unloads overwrite the recorded result.
    users.CheckResult(1234);
    EXPECT_FALSE(users.LoadKey(L"\\" + mount, file));
    EXPECT_EQ(LastResult(users), 1234);  // loads do not record their result
    {
        PrivilegeScope restore(SE_RESTORE_NAME);
        ASSERT_TRUE(restore.enabled());
        // The leading backslash is stripped (the system refuses it with ERROR_BAD_PATHNAME).
        ASSERT_TRUE(users.LoadKey(L"\\" + mount, file));
        {
            // The reader has a block of its own so that its key is closed before the unload: a
            // hive with a key still open in it cannot be unloaded.
            RegistryUtils reader;
            std::wstring text;
            ASSERT_TRUE(reader.OpenKeyReadOnly(HKEY_USERS, mount));
            EXPECT_TRUE(reader.ReadString(L"v", text));
            EXPECT_EQ(text, L"in the hive");
            EXPECT_TRUE(reader.KeyExists(L"child"));
        }
        EXPECT_TRUE(users.UnLoadKey(L"\\" + mount));
        EXPECT_FALSE(users.UnLoadKey(mount));  // no longer loaded
    }
    EXPECT_FALSE(RawKeyExists(HKEY_USERS, mount));
    EXPECT_EQ(LastResult(users), 1234);
}

// The stored data as text up to its first NUL. "x" stored with its terminator is 4 bytes, so 2
// characters, cut to 1; data without a NUL is taken whole, because find then gives npos. An odd
// last byte is dropped by the division.
std::wstring Text(const RawValue& raw) {
    std::wstring text(reinterpret_cast<const wchar_t*>(raw.bytes.data()), raw.bytes.size() / sizeof(wchar_t));
    return text.substr(0, text.find(L'\0'));
}

// HKEY_USERS\<mount>, loaded from a hive file for the test and unloaded again: the only hive
// a replace may reach here.
class LoadedHive {
public:
    // Loading needs the restore privilege, and so does the unload in the destructor. Declare the
    // PrivilegeScope and the TempDir before this object: locals are destroyed in reverse order, so
    // the hive is unloaded while the privilege is still enabled and the file still exists.
    explicit LoadedHive(const std::wstring& file) : mount_(UniqueName(L"TolvarHive")) {
        users_.SetRootKey(HKEY_USERS);
        loaded_ = users_.LoadKey(mount_, file);
    }
    ~LoadedHive() {
        // A load that failed leaves nothing to unload; without this test the destructor would
        // report a second failure that hides the first.
        if (loaded_) {
            EXPECT_TRUE(users_.UnLoadKey(mount_));
        }
    }
    bool loaded() const { return loaded_; }
    const std::wstring& mount() const { return mount_; }
    RegistryUtils& users() { return users_; }

private:
    std::wstring mount_;
    RegistryUtils users_;
    bool loaded_ = false;
};

TEST_F(Hives, RestoreAndReplaceRefuseWhatCannotBeOpened) {
    SetRawString(L"H", L"v", L"x");
    tolvar_test::TempDir dir;
    const std::wstring file = dir.File(L"h.hiv");
    const std::wstring missing = dir.File(L"nothing.hiv");
    RegistryUtils registry;
    EXPECT_FALSE(registry.RestoreKey(Sub(L"missing"), missing));  // no key to open
    EXPECT_FALSE(registry.SaveKey(Sub(L"missing"), missing));
    // Both privileges are on from here, so that the refusals below come from the missing file and
    // not from a missing privilege.
    PrivilegeScope restore(SE_RESTORE_NAME);
    PrivilegeScope backup(SE_BACKUP_NAME);
    ASSERT_TRUE(restore.enabled() && backup.enabled());
    ASSERT_TRUE(registry.SaveKey(Sub(L"H"), file));
    LoadedHive hive(file);
    ASSERT_TRUE(hive.loaded());

    // Both calls are made before the skip and judged after it, since a stub that reports success
    // would fail the expectations. The restore aims at the scratch key, the replace at the mounted
    // hive.
    const bool restored = registry.RestoreKey(Sub(L"H"), missing);
    const long restoreResult = LastResult(registry);
    const bool replaced = hive.users().ReplaceKey(L"\\" + hive.mount(), missing, dir.File(L"old.hiv"));
    TOLVAR_SKIP_UNDER_WINE("RegRestoreKeyW and RegReplaceKeyW are stubs: they return 0 even for a missing file");
    EXPECT_FALSE(restored);
    EXPECT_EQ(restoreResult, ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(replaced);
    EXPECT_EQ(LastResult(hive.users()), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(tolvar_test::PathExists(dir.File(L"old.hiv")));
}

TEST_F(Hives, RestoreKeyPutsTheSavedTreeBack) {
    SetRawString(L"H", L"v", L"saved");
    MakeKey(L"H\\child\\grandchild");
    tolvar_test::TempDir dir;
    const std::wstring file = dir.File(L"h.hiv");
    RegistryUtils registry;
    {
        PrivilegeScope backup(SE_BACKUP_NAME);
        ASSERT_TRUE(backup.enabled());
        ASSERT_TRUE(registry.SaveKey(Sub(L"H"), file));
    }
    // Changed after the save: a value, a key added, a key removed.
    SetRawString(L"H", L"v", L"changed");
    MakeKey(L"H\\added");
    // The whole branch goes, grandchild included. The assertion after it matters: if the branch
    // were still there, the later check for the grandchild would pass without any restore.
    ASSERT_EQ(RegDeleteTreeW(key_, L"H\\child"), ERROR_SUCCESS);
    ASSERT_FALSE(RawKeyExists(key_, L"H\\child"));

    // The scope around the save has already put its privilege back, so the backup privilege is
    // enabled again here together with the restore privilege.
    PrivilegeScope restore(SE_RESTORE_NAME);
    PrivilegeScope backup(SE_BACKUP_NAME);
    ASSERT_TRUE(restore.enabled() && backup.enabled());
    ASSERT_TRUE(registry.RestoreKey(Sub(L"H"), file));
    EXPECT_EQ(LastResult(registry), 0);
    TOLVAR_SKIP_UNDER_WINE("RegRestoreKeyW is a stub: it returns 0 and restores nothing");
    EXPECT_EQ(Text(Raw(L"H", L"v")), L"saved");
    EXPECT_TRUE(RawKeyExists(key_, L"H\\child\\grandchild"));
    // A restore replaces the content of the key and does not merge into it: the key added after
    // the save is gone.
    EXPECT_FALSE(RawKeyExists(key_, L"H\\added"));

    // A file that holds no hive is refused and changes nothing.
    const std::wstring junk = dir.File(L"junk.hiv");
    ASSERT_TRUE(tolvar_test::WriteFileBytes(junk, std::string(4096, 'x')));
    EXPECT_FALSE(registry.RestoreKey(Sub(L"H"), junk));
    EXPECT_NE(LastResult(registry), 0);
    // The value still holds what the good restore put there, so the refused file did not empty the
    // key first.
    EXPECT_EQ(Text(Raw(L"H", L"v")), L"saved");
}

TEST_F(Hives, ReplaceKeySwapsTheFileBehindALoadedHive) {
    tolvar_test::TempDir dir;
    const std::wstring first = dir.File(L"first.hiv");
    const std::wstring second = dir.File(L"second.hiv");
    const std::wstring old = dir.File(L"old.hiv");
    RegistryUtils registry;
    {
        PrivilegeScope backup(SE_BACKUP_NAME);
        ASSERT_TRUE(backup.enabled());
        // The same key is saved twice with only the text of v changed, so reading v through the
        // mount tells which of the two files the hive shows.
        SetRawString(L"R", L"v", L"first");
        ASSERT_TRUE(registry.SaveKey(Sub(L"R"), first));
        SetRawString(L"R", L"v", L"second");
        ASSERT_TRUE(registry.SaveKey(Sub(L"R"), second));
    }
    PrivilegeScope restore(SE_RESTORE_NAME);
    PrivilegeScope backup(SE_BACKUP_NAME);
    ASSERT_TRUE(restore.enabled() && backup.enabled());
    LoadedHive hive(first);
    ASSERT_TRUE(hive.loaded());
    // A reference into hive, usable only while hive lives.
    const std::wstring& mount = hive.mount();
    EXPECT_EQ(Text(ReadRaw(HKEY_USERS, mount, L"v")), L"first");

    ASSERT_TRUE(hive.users().ReplaceKey(L"\\" + mount, second, old));
    EXPECT_EQ(LastResult(hive.users()), 0);
    TOLVAR_SKIP_UNDER_WINE("RegReplaceKeyW is a stub: it returns 0 and writes no backup file");
    // The hive's present content goes to the backup file; the loaded hive itself changes
    // only when it is next loaded.
    EXPECT_TRUE(tolvar_test::PathExists(old));
    EXPECT_EQ(Text(ReadRaw(HKEY_USERS, mount, L"v")), L"first");
}

// ---- the assistant service's ImagePath ----

constexpr wchar_t kServiceKey[] = L"SYSTEM\\CurrentControlSet\\Services\\TezoMainService";

class ServicePath : public ::testing::Test {
protected:
    void SetUp() override {
        // existed_ is set before the assertion because TearDown runs even after SetUp has failed:
        // a service key that was there before the test is then left alone.
        existed_ = RawKeyExists(HKEY_LOCAL_MACHINE, kServiceKey);
        ASSERT_FALSE(existed_) << "the prefix already has the service key; not touching it";
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kServiceKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  key_.put(), nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        // The handle is closed before the deletes, since a deleted key lingers until its last
        // handle is closed and could get in the way of the next SetUp.
        key_.reset();
        if (!existed_) {
            RegDeleteTreeW(HKEY_LOCAL_MACHINE, kServiceKey);
            RegDeleteKeyW(HKEY_LOCAL_MACHINE, kServiceKey);
        }
    }
    // Writes the value directly, not through RegistryUtils, so that the starting state does not
    // depend on the code under test. The size is in bytes and counts the terminator:
    // C:\plain\x.exe has 14 characters and takes (14 + 1) * 2 = 30.
    void Store(const std::wstring& text) {
        ASSERT_EQ(RegSetValueExW(key_.get(), L"ImagePath", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                 static_cast<DWORD>((text.size() + 1) * 2)),
                  ERROR_SUCCESS);
    }
    // Reads by the full key name and not through key_, and hands out the type when asked, because
    // a rewrite could keep the text and still change REG_EXPAND_SZ to another type.
    std::wstring Stored(DWORD* type = nullptr) {
        RawValue raw = ReadRaw(HKEY_LOCAL_MACHINE, kServiceKey, L"ImagePath");
        if (type) *type = raw.type;
        return Text(raw);
    }
    VxTolvar::win::UniqueHKey key_;
    bool existed_ = false;
};

TEST_F(ServicePath, QuotesAndUnquotesTheStoredPath) {
    // This path has 17 + 200 + 6 = 223 characters, 225 with its quotes, and is still rewritten.
    // The next one has 3 + 255 = 258, so 260 with quotes and 261 with the terminator, and has to
    // stay as it is.
    const std::wstring longPath = L"C:\\Program Files\\" + std::wstring(200, L'p') + L"\\a.exe";
    const std::wstring tooLong = L"C:\\" + std::wstring(255, L'x');
    // The rows also fix that a quoted path does not get a second pair of quotes, and that
    // unquoting removes the quotes around arguments as well as those around the program.
    struct {
        std::wstring before;
        bool quote;
        std::wstring after;
    } cases[] = {
        {L"C:\\Program Files\\a.exe", true, L"\"C:\\Program Files\\a.exe\""},
        {L"\"C:\\Program Files\\a.exe\"", true, L"\"C:\\Program Files\\a.exe\""},
        {L"\"C:\\a b\\x.exe\" -arg \"v\"", false, L"C:\\a b\\x.exe -arg v"},
        {L"C:\\plain\\x.exe", false, L"C:\\plain\\x.exe"},
        {longPath, true, L"\"" + longPath + L"\""},
        {tooLong, true, tooLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before.substr(0, 40) << (c.quote ? " quote" : " unquote"));
        // Each row writes its own starting value, so no row depends on what the one before it
        // left.
        Store(c.before);
        RegistryUtils::SetRegTezoServicePath(c.quote);
        DWORD type = 0;
        EXPECT_EQ(Stored(&type), c.after);
        EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
    }
}

// The value is written in the ANSI code page: a path it cannot hold exactly would name
// another file, so it is left as it is.
TEST_F(ServicePath, APathOutsideTheAnsiCodePageIsLeftAlone) {
    const std::wstring foreign = L"C:\\\u2603\u4e2d\u0915\\x.exe";
    BOOL lossy = FALSE;
    // Only the lossy flag is of interest, not the converted text. The source is 12 characters and
    // a terminator, which fits into 64 bytes even at two bytes each. WC_NO_BEST_FIT_CHARS keeps
    // the conversion from silently choosing a lookalike character without raising the flag.
    char probe[64];
    ASSERT_GT(WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, foreign.c_str(), -1, probe, sizeof probe, nullptr,
                                  &lossy),
              0);
    ASSERT_TRUE(lossy) << "the ANSI code page holds these characters; pick others";
    Store(foreign);
    RegistryUtils::SetRegTezoServicePath(true);
    EXPECT_EQ(Stored(), foreign);
}

// SetUp creates the key but no ImagePath, so the first call meets a key without the value. The
// second meets no key at all, and neither may create what is missing.
TEST_F(ServicePath, NothingHappensWithoutTheValue) {
    RegistryUtils::SetRegTezoServicePath(true);
    EXPECT_EQ(ReadRaw(HKEY_LOCAL_MACHINE, kServiceKey, L"ImagePath").status, ERROR_FILE_NOT_FOUND);
    key_.reset();
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kServiceKey);
    RegistryUtils::SetRegTezoServicePath(false);  // no key at all
    EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, kServiceKey));
}

}  // namespace
}  // namespace regtest
