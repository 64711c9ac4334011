// Hives (save, load, restore, replace) and the service-path rewrite under HKEY_LOCAL_MACHINE.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "registry/registry_test_support.h"
#include "support/temp_dir.h"

namespace regtest {
namespace {

// Enables one privilege of the process token for the scope, then puts it back as it was.
class PrivilegeScope {
public:
    explicit PrivilegeScope(const wchar_t* name) {
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token_)) return;
        TOKEN_PRIVILEGES wanted = {};
        wanted.PrivilegeCount = 1;
        wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (!LookupPrivilegeValueW(nullptr, name, &wanted.Privileges[0].Luid)) return;
        DWORD size = sizeof(previous_);
        enabled_ = AdjustTokenPrivileges(token_, FALSE, &wanted, sizeof(previous_), &previous_, &size) &&
                   GetLastError() == ERROR_SUCCESS;
    }
    ~PrivilegeScope() {
        if (enabled_) AdjustTokenPrivileges(token_, FALSE, &previous_, 0, nullptr, nullptr);
        if (token_) CloseHandle(token_);
    }
    bool enabled() const { return enabled_; }

private:
    HANDLE token_ = nullptr;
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

    EXPECT_FALSE(registry.SaveKey(Sub(L"H"), file));
    EXPECT_EQ(LastResult(registry), ERROR_PRIVILEGE_NOT_HELD);
    EXPECT_FALSE(registry.SaveKey(Sub(L"missing"), file));
    {
        PrivilegeScope backup(SE_BACKUP_NAME);
        ASSERT_TRUE(backup.enabled());
        ASSERT_TRUE(registry.SaveKey(Sub(L"H"), file));
        EXPECT_EQ(LastResult(registry), 0);
    }
    EXPECT_EQ(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);

    const std::wstring mount = UniqueName(L"TolvarHive");
    RegistryUtils users;
    users.SetRootKey(HKEY_USERS);
    users.CheckResult(1234);
    EXPECT_FALSE(users.LoadKey(L"\\" + mount, file));
    EXPECT_EQ(LastResult(users), 1234);  // loads do not record their result
    {
        PrivilegeScope restore(SE_RESTORE_NAME);
        ASSERT_TRUE(restore.enabled());
        // The leading backslash is stripped (the system refuses it with ERROR_BAD_PATHNAME).
        ASSERT_TRUE(users.LoadKey(L"\\" + mount, file));
        {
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

TEST_F(Hives, RestoreAndReplaceRefuseWhatCannotBeOpened) {
    RegistryUtils registry;
    EXPECT_FALSE(registry.RestoreKey(Sub(L"missing"), L"C:\\nothing.hiv"));
    EXPECT_FALSE(registry.SaveKey(Sub(L"missing"), L"C:\\nothing.hiv"));
}

TEST(HivesOnWine, RestoreKeyLive) {
    GTEST_SKIP() << "Wine's RegRestoreKeyW is a stub: it returns 0 and restores nothing, even from a missing file";
}

TEST(HivesOnWine, ReplaceKeyLive) {
    GTEST_SKIP() << "Wine's RegReplaceKeyW is a stub: it returns 0 and writes no backup file";
}

// ---- the assistant service's ImagePath ----

constexpr wchar_t kServiceKey[] = L"SYSTEM\\CurrentControlSet\\Services\\TezoMainService";

class ServicePath : public ::testing::Test {
protected:
    void SetUp() override {
        existed_ = RawKeyExists(HKEY_LOCAL_MACHINE, kServiceKey);
        ASSERT_FALSE(existed_) << "the prefix already has the service key; not touching it";
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kServiceKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                                  nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        if (key_) RegCloseKey(key_);
        if (!existed_) {
            RegDeleteTreeW(HKEY_LOCAL_MACHINE, kServiceKey);
            RegDeleteKeyW(HKEY_LOCAL_MACHINE, kServiceKey);
        }
    }
    void Store(const std::wstring& text) {
        ASSERT_EQ(RegSetValueExW(key_, L"ImagePath", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                 static_cast<DWORD>((text.size() + 1) * 2)),
                  ERROR_SUCCESS);
    }
    std::wstring Stored(DWORD* type = nullptr) {
        RawValue raw = ReadRaw(HKEY_LOCAL_MACHINE, kServiceKey, L"ImagePath");
        if (type) *type = raw.type;
        std::wstring text(reinterpret_cast<const wchar_t*>(raw.bytes.data()), raw.bytes.size() / 2);
        return text.substr(0, text.find(L'\0'));
    }
    HKEY key_ = nullptr;
    bool existed_ = false;
};

TEST_F(ServicePath, QuotesAndUnquotesTheStoredPath) {
    const std::wstring longPath = L"C:\\Program Files\\" + std::wstring(200, L'p') + L"\\a.exe";
    const std::wstring tooLong = L"C:\\" + std::wstring(255, L'x');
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
        Store(c.before);
        RegistryUtils::SetRegTezoServicePath(c.quote);
        DWORD type = 0;
        EXPECT_EQ(Stored(&type), c.after);
        EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
    }
}

TEST_F(ServicePath, NothingHappensWithoutTheValue) {
    RegistryUtils::SetRegTezoServicePath(true);
    EXPECT_EQ(ReadRaw(HKEY_LOCAL_MACHINE, kServiceKey, L"ImagePath").status, ERROR_FILE_NOT_FOUND);
    RegCloseKey(key_);
    key_ = nullptr;
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kServiceKey);
    RegistryUtils::SetRegTezoServicePath(false);  // no key at all
    EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, kServiceKey));
}

}  // namespace
}  // namespace regtest
