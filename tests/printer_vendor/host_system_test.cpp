// The host queries against the real (Wine) system: registry values set for a moment and put
// back, the driver INF laid out beside a probe program, ntdll's version numbers, the WLAN
// service.
#include <windows.h>
#include <wlanapi.h>

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/win_handles.h"
#include "support/child_process.h"
#include "support/log_capture.h"
#include "support/registry_guard.h"
#include "support/temp_dir.h"
#include "tolvar/process/process_utils.h"
#include "tolvar/printer_vendor/printer_host.h"

namespace {

using tolvar_test::LogCapture;
using tolvar_test::RegistryValueGuard;
using tolvar_test::TempDir;

const wchar_t kPrinterKey[] = L"SOFTWARE\\Veltrix\\VxPrinter";
const wchar_t kWindowsKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
const wchar_t kBiosKey[] = L"HARDWARE\\DESCRIPTION\\System\\BIOS";

// ---- installation marker ------------------------------------------------------------------

TEST(HostInstalledByAccessoryCenter, OnlyTheExactStringOneCounts) {
    // The guard has to outlive every change made below, since it holds the value that is put back
    // afterwards.
    RegistryValueGuard installBy(HKEY_LOCAL_MACHINE, kPrinterKey, L"InstallBy");
    ASSERT_TRUE(installBy.ok());
    // "01" and "1 " would pass a numeric or trimmed comparison, so they pin the check to the exact
    // text. The type column shows that both registry string types are accepted.
    struct Case {
        const wchar_t* value;
        DWORD type;
        bool expected;
    } cases[] = {
        {L"1", REG_SZ, true},   {L"1", REG_EXPAND_SZ, true}, {L"01", REG_SZ, false},
        {L"1 ", REG_SZ, false}, {L"", REG_SZ, false},        {L"true", REG_SZ, false},
        {L"2", REG_SZ, false},
    };
    // One capture spans the whole test, so the silence checked at the end also covers the wrong
    // type and the deleted value.
    LogCapture log;
    for (const Case& c : cases) {
        ASSERT_TRUE(installBy.SetString(c.value, c.type));
        EXPECT_EQ(Tolvar::IsInstalledByAccessoryCenter(), c.expected) << "\"" << tolvar_test::Narrow(c.value) << "\"";
    }
    ASSERT_TRUE(installBy.SetDword(1));
    EXPECT_FALSE(Tolvar::IsInstalledByAccessoryCenter()) << "a number is not the string marker";
    ASSERT_TRUE(installBy.Delete());
    EXPECT_FALSE(Tolvar::IsInstalledByAccessoryCenter());
    EXPECT_TRUE(log.Lines().empty()) << "failures of this query are silent";
}

// ---- the signed-in user's language and country --------------------------------------------

class HostUserSettings : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running. Without a SID the key paths below would
    // begin with a backslash and name no user.
    void SetUp() override {
        sid_ = VxTolvar::ProcessUtils::GetCurrentUserSidstr();
        if (sid_.empty()) GTEST_SKIP() << "no console user SID could be had";
    }
    std::wstring sid_;
};

// Every Wine process, as it starts, compares the prefix's LocaleName with its own locale and,
// when they differ, rewrites the whole International key (Geo\Name included). A test that wrote
// LocaleName here would race every other program starting in the prefix, so the language rule
// is driven on a scratch hive (host_internal_tests); this one only reads.
TEST_F(HostUserSettings, LanguageIsTheUsersLocaleName) {
    std::wstring stored;
    {
        VxTolvar::win::UniqueHKey key;
        if (RegOpenKeyExW(HKEY_USERS, (sid_ + L"\\Control Panel\\International").c_str(), 0, KEY_QUERY_VALUE,
                          key.put()) == ERROR_SUCCESS) {
            wchar_t value[128] = {};
            DWORD size = sizeof value - sizeof(wchar_t);
            DWORD type = 0;
            if (RegQueryValueExW(key.get(), L"LocaleName", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
                    ERROR_SUCCESS && type == REG_SZ)
                stored = value;
        }
    }
    LogCapture log;
    EXPECT_EQ(Tolvar::GetCurrentUserLanguage(), stored.empty() ? std::wstring(L"en-US") : stored);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(HostUserSettings, CountryIsTheUsersGeoNameInUtf8OrUs) {
    // The country sits in the Geo subkey, one level below the locale name used by the language
    // test, and it comes back as narrow text instead of wide.
    RegistryValueGuard geo(HKEY_USERS, sid_ + L"\\Control Panel\\International\\Geo", L"Name");
    ASSERT_TRUE(geo.ok());
    LogCapture log;
    ASSERT_TRUE(geo.SetString(L"DE"));
    EXPECT_EQ(Tolvar::GetCountryCode(), "DE")
        << "console user SID now: " << tolvar_test::Narrow(VxTolvar::ProcessUtils::GetCurrentUserSidstr())
        << ", when the test began: " << tolvar_test::Narrow(sid_);
    ASSERT_TRUE(geo.SetString(L"\u00c5X"));  // not ANSI-only: the answer is UTF-8
    // U+00C5 takes the two bytes C3 85 in UTF-8. The hexadecimal escape ends at "X" because that
    // is not a hexadecimal digit, so the literal needs no split.
    EXPECT_EQ(Tolvar::GetCountryCode(), "\xC3\x85X");
    ASSERT_TRUE(geo.SetString(L""));
    EXPECT_EQ(Tolvar::GetCountryCode(), "US");
    ASSERT_TRUE(geo.Delete());
    EXPECT_EQ(Tolvar::GetCountryCode(), "US");
    EXPECT_TRUE(log.Lines().empty());
}

// ---- OS name and PC model -------------------------------------------------------------------

TEST(HostPCOS, ProductNameInUtf8OrEmptyWithALogLine) {
    RegistryValueGuard product(HKEY_LOCAL_MACHINE, kWindowsKey, L"ProductName");
    ASSERT_TRUE(product.ok());
    {
        // The inner block ends this capture before the failing read starts, so the single line
        // counted further down belongs to that read alone.
        LogCapture log;
        ASSERT_TRUE(product.SetString(L"Windows 10 Pro \u00e9dition"));
        // The literal is split because "d" is a hexadecimal digit: written in one piece, \xA9d
        // would be taken as one escape that does not fit a char.
        EXPECT_EQ(Tolvar::GetPCOS(), "Windows 10 Pro \xC3\xA9" "dition");
        EXPECT_TRUE(log.Lines().empty());
    }
    LogCapture log;
    ASSERT_TRUE(product.Delete());
    EXPECT_EQ(Tolvar::GetPCOS(), "");
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, L"Get Registry failed.(Tolvar::GetPCOS)"));
}

TEST(HostPCModelName, FamilySpaceVersionOrWhatCouldBeRead) {
    // Both values are guarded before either is touched, as the three blocks below change them in
    // turn and each relies on the state the one before it left.
    RegistryValueGuard family(HKEY_LOCAL_MACHINE, kBiosKey, L"SystemFamily");
    RegistryValueGuard version(HKEY_LOCAL_MACHINE, kBiosKey, L"SystemVersion");
    ASSERT_TRUE(family.ok() && version.ok());
    const std::wstring failed = L"Get Registry failed.(Tolvar::GetPCModelName)";
    {
        LogCapture log;
        ASSERT_TRUE(family.SetString(L"ThinkBook \u00fc"));
        ASSERT_TRUE(version.SetString(L"14 G6"));
        EXPECT_EQ(Tolvar::GetPCModelName(), "ThinkBook \xC3\xBC 14 G6");
        EXPECT_TRUE(log.Lines().empty());
    }
    {
        LogCapture log;
        ASSERT_TRUE(version.Delete());
        // With the version gone the family stands alone, without the space that would have joined
        // the two.
        EXPECT_EQ(Tolvar::GetPCModelName(), "ThinkBook \xC3\xBC");
        EXPECT_EQ(log.Lines().size(), 1u);
        EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, failed));
    }
    {
        LogCapture log;
        // The version is made readable again first, so the empty answer shows that a missing
        // family alone decides the result and that a version is not returned by itself.
        ASSERT_TRUE(version.SetString(L"14 G6"));
        ASSERT_TRUE(family.Delete());
        EXPECT_EQ(Tolvar::GetPCModelName(), "");
        EXPECT_EQ(log.Lines().size(), 1u) << "the version is not asked without a family";
        EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, failed));
    }
}

// ---- OS version numbers -----------------------------------------------------------------------

TEST(HostPCVersion, MajorMinorAndPlainBuildOfTheRunningSystem) {
    // The test program carries the Windows 10 manifest, so GetVersionExW is not capped and
    // agrees with ntdll's own numbers.
    OSVERSIONINFOEXW info = {};
    // GetVersionExW tells the extended structure from the plain one by this size and fails if it
    // is not set before the call.
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info)));
#pragma GCC diagnostic pop
    std::ostringstream expected;
    expected << info.dwMajorVersion << '.' << info.dwMinorVersion << '.' << info.dwBuildNumber;
    LogCapture log;
    EXPECT_EQ(Tolvar::GetPCVersion(), expected.str());
    EXPECT_TRUE(log.Lines().empty());
    // ntdll keeps flag bits above the build number; they must not show.
    using GetNumbers = void(WINAPI*)(DWORD*, DWORD*, DWORD*);
    // The function is looked up by name at run time and called through the pointer type above. The
    // step through void* avoids GCC's warning about casting between unlike function types.
    auto get = reinterpret_cast<GetNumbers>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetNtVersionNumbers")));
    ASSERT_NE(get, nullptr);
    DWORD major = 0, minor = 0, build = 0;
    get(&major, &minor, &build);
    std::ostringstream plain;
    // The mask clears the top four bits and keeps the rest: 0xF0004A65 becomes 0x4A65, printed as
    // 19045.
    plain << major << '.' << minor << '.' << (build & 0x0FFFFFFF);
    EXPECT_EQ(Tolvar::GetPCVersion(), plain.str());
}

// ---- the application folder and the driver INF beside a probe program ------------------------

// Runs host_probe copied into `folder`; returns its "key=value" lines (a key may repeat).
std::multimap<std::string, std::string> RunProbe(const std::wstring& folder, const std::wstring& what) {
    std::multimap<std::string, std::string> answers;
    tolvar_test::ChildResult child = tolvar_test::RunChild(folder + L"\\host_probe.exe", what, folder);
    // EXPECT is used because ASSERT would need a function returning void. After a failed run the
    // lines that did arrive are still parsed and returned, so callers can get a map without the
    // key they look for.
    EXPECT_TRUE(child.started && !child.timedOut && child.exitCode == 0) << child.output;
    std::istringstream lines(child.output);
    std::string line;
    while (std::getline(lines, line)) {
        // getline removes the line feed only. A carriage return left by Windows text-mode output
        // would otherwise become part of the value and break the exact comparisons.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The split is at the first "=", so a value may hold more of them, as a log text might.
        // Lines without one are dropped.
        size_t eq = line.find('=');
        if (eq != std::string::npos) answers.emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    return answers;
}

// The level is the number the probe prints after "L", given as text. Entries with equal keys stay
// in the order they were inserted, so the result lists the log lines in the order they were
// printed.
std::vector<std::string> LogsOf(const std::multimap<std::string, std::string>& answers, const std::string& level) {
    std::vector<std::string> lines;
    auto range = answers.equal_range("L" + level);
    for (auto it = range.first; it != range.second; ++it) lines.push_back(it->second);
    return lines;
}

TEST(HostCurrentExePath, IsTheMainProgramsFolderWithoutSeparator) {
    // First the answer for the test program itself, then for a probe copied elsewhere. The second
    // part needs a process of its own, because a program's folder is fixed once it has started.
    EXPECT_EQ(Tolvar::GetCurrentExePath(), tolvar_test::ExeDir());
    TempDir app;
    ASSERT_TRUE(tolvar_test::CopyBesideLibraries({L"host_probe.exe"}, app.path()));
    auto answers = RunProbe(app.path(), L"path");
    EXPECT_EQ(answers.find("W")->second, tolvar_test::Narrow(app.path()));
    // The temporary folder's name is ASCII, so its ANSI form is the same text.
    EXPECT_EQ(answers.find("A")->second, tolvar_test::Narrow(app.path()));
}

// A folder name that the ANSI code page cannot write: GetModuleFileNameA would put the system's
// substitution characters in its place, a path naming another folder, so the answer is "".
TEST(HostCurrentExePath, AFolderWithoutAnAnsiNameGivesAnEmptyAnsiPath) {
    const std::wstring name = L"app_\u03A9\u0416\u65E5";  // Greek, Cyrillic, CJK
    BOOL substituted = FALSE;
    // UTF-8 is tested first because WideCharToMultiByte rejects a used-default pointer for that
    // code page: the call would return 0, and the skip would be missed although UTF-8 can write
    // the name. For other code pages the flag stops look-alikes from passing as exact, and a
    // substituted character leaves the test running.
    if (GetACP() == CP_UTF8 ||
        (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.c_str(), -1, nullptr, 0, nullptr, &substituted) != 0 &&
         !substituted)) {
        GTEST_SKIP() << "the ANSI code page " << GetACP() << " can write the folder name";
    }
    TempDir base;
    const std::wstring app = base.File(name);
    ASSERT_TRUE(tolvar_test::MakeDirs(app));
    ASSERT_TRUE(tolvar_test::CopyBesideLibraries({L"host_probe.exe"}, app));
    auto answers = RunProbe(app, L"path");
    ASSERT_NE(answers.find("W"), answers.end());
    EXPECT_EQ(answers.find("W")->second, tolvar_test::Narrow(app));
    // The key must be there even though its value is empty: the probe prints a bare "A=". A probe
    // that printed nothing would fail here and not pass as an empty path.
    ASSERT_NE(answers.find("A"), answers.end());
    EXPECT_EQ(answers.find("A")->second, "");
}

// Lays out a temporary folder with the probe in it and works out where the INF belongs below that
// folder. GoogleTest builds a new fixture for each test, so no INF carries over from one to the
// next. SetUp does not write the file; each test provides its own content, and the test for a
// missing file depends on that.
class HostKvoDriverVersion : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tolvar_test::CopyBesideLibraries({L"host_probe.exe"}, app_.path()));
        inf_ = app_.path() + L"\\Driver\\KvoDriver\\Printer\\VXV01PRNDRV.inf";
    }
    std::multimap<std::string, std::string> Probe() { return RunProbe(app_.path(), L"driver"); }
    TempDir app_;
    std::wstring inf_;
};

TEST_F(HostKvoDriverVersion, TheVersionFieldOfDriverVer) {
    struct Case {
        const char* line;
        const char* version;
    } cases[] = {
        {"DriverVer=06/21/2023,1.2.3.4", "1.2.3.4"},
        {"DriverVer = 06/21/2023, 1.2.3.4", " 1.2.3.4"},   // spaces after the comma stay
        {"DriverVer=06/21/2023,1.2.3.4,extra", "1.2.3.4"},  // two commas: the text between them
        {"DriverVer=06/21/2023,,5.6", "5.6"},               // a run of commas splits once
    };
    for (const Case& c : cases) {
        // The INF is rewritten for each case, and a new probe process reads it. The second
        // DriverVer under [Other] would give "9", so a reader that ignores sections is caught.
        ASSERT_TRUE(tolvar_test::WriteFileBytes(
            inf_, std::string("[Version]\r\nSignature=\"$Windows NT$\"\r\n") + c.line + "\r\n\r\n[Other]\r\nDriverVer=x,9\r\n"));
        auto answers = Probe();
        EXPECT_EQ(answers.find("V")->second, c.version) << c.line;
        // The log is checked as well, so a right version that came with an error line still fails.
        EXPECT_TRUE(LogsOf(answers, "4").empty()) << c.line;
    }
}

TEST_F(HostKvoDriverVersion, ReadsAUtf16InfWithBom) {
    std::wstring text = L"\ufeff[Version]\r\nDriverVer=01/02/2024,10.0.1.7\r\n";
    // wchar_t has two bytes on Windows, so the string's memory is already UTF-16 in little-endian
    // order, beginning with the bytes FF FE of the mark. The length is given in bytes and leaves
    // out the terminator.
    ASSERT_TRUE(tolvar_test::WriteFileBytes(
        inf_, std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t))));
    EXPECT_EQ(Probe().find("V")->second, "10.0.1.7");
}

TEST_F(HostKvoDriverVersion, AValueWithoutCommaIsInvalid) {
    ASSERT_TRUE(tolvar_test::WriteFileBytes(inf_, "[Version]\r\nDriverVer=06/21/2023\r\n"));
    auto answers = Probe();
    EXPECT_EQ(answers.find("V")->second, "");
    // Comparing the whole vector demands exactly one error line, and that line has to quote the
    // value as it was read.
    EXPECT_EQ(LogsOf(answers, "4"),
              std::vector<std::string>{"DriverVer invalid.06/21/2023(Tolvar::GetKvoDriverVersion)"});
}

TEST_F(HostKvoDriverVersion, AMissingKeyLogsTheSystemsErrorCode) {
    // The DriverVer under [Strings] is a decoy: a search that left the [Version] section would
    // return "2" in place of an empty answer.
    ASSERT_TRUE(tolvar_test::WriteFileBytes(inf_, "[Version]\r\nClass=Printer\r\n[Strings]\r\nDriverVer=1,2\r\n"));
    auto answers = Probe();
    EXPECT_EQ(answers.find("V")->second, "");
    std::vector<std::string> errors = LogsOf(answers, "4");
    ASSERT_EQ(errors.size(), 1u);
    // Windows reports 2 for a missing key; Wine leaves 0.
    const std::string prefix = "GetKvoDriverVersion from inf file failed.";
    EXPECT_TRUE(errors[0] == prefix + "2(Tolvar::GetKvoDriverVersion)" ||
                errors[0] == prefix + "0(Tolvar::GetKvoDriverVersion)")
        << errors[0];
}

TEST_F(HostKvoDriverVersion, NoFileOrADirectoryInItsPlace) {
    auto answers = Probe();
    EXPECT_EQ(answers.find("V")->second, "");
    EXPECT_EQ(LogsOf(answers, "4"), std::vector<std::string>{"file not exist.(Tolvar::GetKvoDriverVersion)"});

    // A directory now bears the INF's own name, so a test for mere existence would accept it. The
    // missing-file case has to come first, because the directory stays until the fixture is gone.
    ASSERT_TRUE(tolvar_test::MakeDirs(inf_));
    answers = Probe();
    EXPECT_EQ(answers.find("V")->second, "");
    EXPECT_EQ(LogsOf(answers, "4"), std::vector<std::string>{"file not exist.(Tolvar::GetKvoDriverVersion)"});
}

// ---- Wi-Fi ------------------------------------------------------------------------------------------

bool AnyWifiConnected() {
    VxTolvar::win::UniqueWlanHandle client;
    DWORD negotiated = 0;
    // Asks for version 2 of the client interface. If the handle cannot be opened, for example
    // because the WLAN service is not running, the answer is false and the tests that depend on it
    // run as on a machine without Wi-Fi.
    if (WlanOpenHandle(2, nullptr, &negotiated, client.put()) != ERROR_SUCCESS) return false;
    bool connected = false;
    VxTolvar::win::UniqueWlanMemory<WLAN_INTERFACE_INFO_LIST> list;
    // The list is read only after both the call's success and a non-null pointer. Its array has a
    // variable length, so dwNumberOfItems is the bound for the loop.
    if (WlanEnumInterfaces(client.get(), nullptr, list.put()) == ERROR_SUCCESS && list) {
        for (DWORD i = 0; i < list.get()->dwNumberOfItems; ++i)
            connected = connected || list.get()->InterfaceInfo[i].isState == wlan_interface_state_connected;
    }
    return connected;
}

TEST(HostWifi, NoConnectedInterfaceGivesFalseAndAnEmptySsid) {
    if (AnyWifiConnected()) GTEST_SKIP() << "this machine has a connected Wi-Fi interface";
    LogCapture log;
    // Starts with text in it so that the check below proves the output is cleared on failure and
    // not merely left alone.
    std::wstring ssid = L"stale";
    EXPECT_FALSE(Tolvar::GetConnectedWifiSsid(ssid));
    EXPECT_EQ(ssid, L"");
    EXPECT_TRUE(log.Lines().empty());
    // Opening and closing the client handle on every call must not use anything up.
    for (int i = 0; i < 50; ++i) EXPECT_FALSE(Tolvar::GetConnectedWifiSsid(ssid));
}

TEST(HostWifi, DisconnectRunsTheCommandQuietly) {
    if (AnyWifiConnected()) GTEST_SKIP() << "this would drop the machine's Wi-Fi connection";
    LogCapture log;
    Tolvar::DisconnectCurrentWIFI();
    // Looks only for the log line of a command that could not be run. With no connection to drop,
    // there is no change of state to check.
    EXPECT_FALSE(log.Contains(LOG_LEVEL_ERROR, L"ExecuteCommand failed(Tolvar::DisconnectCurrentWIFI)"));
}

}  // namespace
