// The application folder from module names longer than the usual 260-character buffer. Wine
// cannot start a program from such a path, so the reading is driven by a stand-in for
// GetModuleFileName that keeps its contract (cut to size - 1, terminated, returns size).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/win_handles.h"
#include "printer_vendor/printer_host_internal.h"

namespace {

using VxTolvar::host_detail::FolderOf;
using VxTolvar::host_detail::ModuleFileName;

// The path both fakes report and the number of reads they served. Each round of the length test
// sets the name and zeroes the count before it reads.
std::wstring g_name;
int g_calls = 0;

// A name fits only if its terminator fits too. With size 260, a name of 259 characters is copied
// whole and 259 comes back; one of 260 is cut to 259 and the return value is 260, equal to size,
// which is how a caller tells a cut name from a whole one.
DWORD WINAPI FakeModuleFileNameW(HMODULE, wchar_t* buffer, DWORD size) {
    ++g_calls;
    if (size == 0) return 0;
    size_t n = g_name.size() < size ? g_name.size() : size - 1;
    g_name.copy(buffer, n);
    buffer[n] = L'\0';
    if (n < g_name.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    return static_cast<DWORD>(n);
}

// Runs through the wide fake, so a narrow read raises g_calls as well. The cast to char keeps the
// text because the test paths are plain ASCII.
DWORD WINAPI FakeModuleFileNameA(HMODULE, char* buffer, DWORD size) {
    std::wstring wide(size, L'\0');
    DWORD length = FakeModuleFileNameW(nullptr, &wide[0], size);
    // Going up to and including length copies the terminator. After a cut read length equals size,
    // so the second condition stops the loop at the end of the buffer.
    for (DWORD i = 0; i <= length && i < size; ++i) buffer[i] = static_cast<char>(wide[i]);
    return length;
}

DWORD WINAPI FailingModuleFileName(HMODULE, wchar_t*, DWORD) { return 0; }

// Adds whole path components, so the result may be longer than asked: the base has 24 characters
// and each step adds 17, which turns 300 into 313.
std::wstring FolderNamed(size_t atLeast) {
    std::wstring folder = L"C:\\Program Files\\Veltrix";
    while (folder.size() < atLeast) folder += L"\\PrinterCompanion";
    return folder;
}

TEST(HostMainModuleFileName, ReadsNamesOfEveryLengthWhole) {
    for (size_t length : {20u, 255u, 259u, 260u, 261u, 300u, 600u, 5000u, 20000u, 32700u}) {
        std::wstring folder = FolderNamed(length);
        g_name = folder + L"\\app.exe";
        g_calls = 0;
        EXPECT_EQ(FolderOf(ModuleFileName<wchar_t>(FakeModuleFileNameW)), folder) << g_name.size();
        // Checked before the narrow read below, which would add to the same counter. 260 is the
        // first length that no longer fits a 260-character buffer with its terminator.
        EXPECT_EQ(g_calls > 1, g_name.size() >= 260u) << "names that fit are read once";
        EXPECT_EQ(FolderOf(ModuleFileName<char>(FakeModuleFileNameA)), std::string(folder.begin(), folder.end()))
            << g_name.size();
    }
}

TEST(HostMainModuleFileName, FailureGivesEmpty) {
    EXPECT_EQ(ModuleFileName<wchar_t>(FailingModuleFileName), L"");
    EXPECT_EQ(FolderOf(std::wstring()), L"");
}

TEST(HostFolderOf, DropsOnlyTheFileName) {
    EXPECT_EQ(FolderOf(std::wstring(L"C:\\Apps\\Kvo\\kvo.exe")), L"C:\\Apps\\Kvo");
    EXPECT_EQ(FolderOf(std::string("C:\\Apps\\kvo.exe")), "C:\\Apps");
    EXPECT_EQ(FolderOf(std::wstring(L"\\\\server\\share\\kvo.exe")), L"\\\\server\\share");
}

}  // namespace

namespace {

// The language and country rules on a scratch user hive: the prefix's own hive is rewritten by
// every Wine process that starts while its LocaleName differs from Wine's locale.
class HostUserHive : public ::testing::Test {
protected:
    void SetUp() override {
        sid_ = L"S-1-5-21-4242-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount());
        ASSERT_EQ(RegCreateKeyExW(HKEY_USERS, (sid_ + L"\\Control Panel\\International\\Geo").c_str(), 0, nullptr,
                                  0, KEY_ALL_ACCESS, nullptr, geo_.put(), nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegOpenKeyExW(HKEY_USERS, (sid_ + L"\\Control Panel\\International").c_str(), 0, KEY_ALL_ACCESS,
                                international_.put()),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        geo_.reset();
        international_.reset();
        RegDeleteTreeW(HKEY_USERS, sid_.c_str());
    }
    static void Set(HKEY key, const wchar_t* name, const std::wstring& value) {
        ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    std::wstring sid_;
    VxTolvar::win::UniqueHKey geo_;
    VxTolvar::win::UniqueHKey international_;
};

TEST_F(HostUserHive, LanguageIsTheLocaleNameOrEnUs) {
    using VxTolvar::host_detail::UserLanguage;
    EXPECT_EQ(UserLanguage(sid_), L"en-US") << "no value";
    Set(international_.get(), L"LocaleName", L"fr-CA");
    EXPECT_EQ(UserLanguage(sid_), L"fr-CA");
    Set(international_.get(), L"LocaleName", L"");
    EXPECT_EQ(UserLanguage(sid_), L"en-US");
    EXPECT_EQ(UserLanguage(L""), L"en-US") << "no SID, no hive";
}

TEST_F(HostUserHive, CountryIsTheGeoNameInUtf8OrUs) {
    using VxTolvar::host_detail::UserCountry;
    EXPECT_EQ(UserCountry(sid_), "US") << "no value";
    Set(geo_.get(), L"Name", L"DE");
    EXPECT_EQ(UserCountry(sid_), "DE");
    Set(geo_.get(), L"Name", L"\u00c5X");  // not ANSI-only: the answer is UTF-8
    EXPECT_EQ(UserCountry(sid_), "\xC3\x85X");
    Set(geo_.get(), L"Name", L"");
    EXPECT_EQ(UserCountry(sid_), "US");
}

}  // namespace
