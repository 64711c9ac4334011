// EnvironmentInfo against the prefix's registry and the factory version file, each test putting
// back what it changed (machine-wide values: the tests hold the machine_registry lock).
#include "tolvar/sysinfo/environment_info.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/win_handles.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "sysinfo/environment_info_internal.h"
#include "tolvar/core/text_utils.h"
#include "tolvar/sysinfo/smbios_helper.h"

namespace {

using VxTolvar::EnvironmentInfo;
using VxTolvar::TextUtils;

// The three key paths are relative to HKEY_LOCAL_MACHINE. The first two start with HARDWARE\, the
// prefix that MachineValue::Set looks for when it chooses between a volatile and an ordinary key.
const wchar_t kProductKey[] = L"HARDWARE\\DESCRIPTION\\System\\Product";
const wchar_t kBiosKey[] = L"HARDWARE\\DESCRIPTION\\System\\BIOS";
const wchar_t kVersionKey[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion";
const wchar_t kFactoryFile[] = L"c:\\recovery\\OEM\\version.txt";

// A key counts as existing only if it can be opened for reading, so one that refuses access is
// reported as absent.
bool KeyExists(const wchar_t* key) {
    VxTolvar::win::UniqueHKey h;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, h.put()) != ERROR_SUCCESS) return false;
    return true;
}

// One HKLM value for the length of a test: whatever was there (or its absence, and that of its
// key) is put back afterwards. Keys under HKLM\HARDWARE can only be made volatile.
class MachineValue {
public:
    // The key's existence is recorded before anything can create it, since Set makes a missing key
    // and the destructor must then know to take it away again. The value is kept as raw bytes with
    // its type, so it can be put back whatever type it had.
    MachineValue(const wchar_t* key, const wchar_t* name) : key_(key), name_(name), keyExisted_(KeyExists(key)) {
        VxTolvar::win::UniqueHKey h;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, h.put()) != ERROR_SUCCESS) return;
        DWORD size = 0;
        // Called without a buffer, the query gives only the type and byte count; the second call
        // then fills a vector of exactly that size. existed_ becomes true only when that second
        // read works.
        if (RegQueryValueExW(h.get(), name, nullptr, &type_, nullptr, &size) == ERROR_SUCCESS) {
            saved_.resize(size);
            existed_ = RegQueryValueExW(h.get(), name, nullptr, &type_, saved_.data(), &size) == ERROR_SUCCESS;
        }
    }
    // If the key was missing at the start, deleting it takes the value along. RegDeleteKeyW
    // refuses a key that has subkeys, so a test must leave none below it. If the key was never
    // made, the call simply fails.
    ~MachineValue() {
        if (!keyExisted_) {
            RegDeleteKeyW(HKEY_LOCAL_MACHINE, key_.c_str());
            return;
        }
        VxTolvar::win::UniqueHKey h;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_.c_str(), 0, KEY_ALL_ACCESS, h.put()) != ERROR_SUCCESS) return;
        if (existed_) {
            RegSetValueExW(h.get(), name_.c_str(), 0, type_, saved_.data(), static_cast<DWORD>(saved_.size()));
        } else {
            RegDeleteValueW(h.get(), name_.c_str());
        }
    }
    // Creates the key if needed, or opens the existing one, in which case the options have no
    // effect. The comparison covers nine characters: the eight of HARDWARE and the backslash.
    bool Set(DWORD type, const void* data, DWORD size) {
        VxTolvar::win::UniqueHKey h;
        DWORD options = key_.compare(0, 9, L"HARDWARE\\") == 0 ? REG_OPTION_VOLATILE : 0;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_.c_str(), 0, nullptr, options, KEY_ALL_ACCESS, nullptr, h.put(),
                            nullptr) != ERROR_SUCCESS) {
            return false;
        }
        bool ok = RegSetValueExW(h.get(), name_.c_str(), 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
        return ok;
    }
    bool SetString(const std::wstring& text) {
        // The size is in bytes and counts the terminator: "19045" is 6 characters, so 12 bytes.
        return Set(REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    bool SetNumber(DWORD value) { return Set(REG_DWORD, &value, sizeof value); }
    // Removes the value but leaves the key. A key or value that is already missing is ignored, so
    // a test can call this without knowing the machine's state.
    void Delete() {
        VxTolvar::win::UniqueHKey h;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_.c_str(), 0, KEY_ALL_ACCESS, h.put()) != ERROR_SUCCESS) return;
        RegDeleteValueW(h.get(), name_.c_str());
    }
    std::wstring Read() const {
        wchar_t buffer[512] = {};
        // One character is held back from the zeroed buffer, 1022 of its 1024 bytes, so the text
        // ends in a null even if the value was stored without one. A longer value fails the query
        // and reads as "<no value>".
        DWORD size = sizeof buffer - sizeof(wchar_t);
        VxTolvar::win::UniqueHKey h;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_.c_str(), 0, KEY_READ, h.put()) != ERROR_SUCCESS) return L"<no key>";
        LONG result = RegQueryValueExW(h.get(), name_.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
        return result == ERROR_SUCCESS ? std::wstring(buffer) : L"<no value>";
    }

private:
    std::wstring key_, name_;
    bool keyExisted_;
    bool existed_ = false;
    DWORD type_ = REG_NONE;
    std::vector<BYTE> saved_;
};

// The factory version file for the length of a test; the folders made for it go again.
class FactoryFile {
public:
    // The initializers record the folders, the file and its bytes before the body deletes the
    // file. Each test therefore starts without a factory file, whatever the machine had.
    FactoryFile()
        : hadRecovery_(tolvar_test::PathExists(L"c:\\recovery")), hadOem_(tolvar_test::PathExists(L"c:\\recovery\\OEM")),
          existed_(tolvar_test::PathExists(kFactoryFile)), saved_(tolvar_test::ReadFileBytes(kFactoryFile)) {
        DeleteFileW(kFactoryFile);
    }
    ~FactoryFile() {
        DeleteFileW(kFactoryFile);
        if (existed_) tolvar_test::WriteFileBytes(kFactoryFile, saved_);
        // The inner folder goes first because RemoveDirectoryW takes only empty folders. For the
        // same reason a folder that holds anything else stays.
        if (!hadOem_) RemoveDirectoryW(L"c:\\recovery\\OEM");
        if (!hadRecovery_) RemoveDirectoryW(L"c:\\recovery");
    }
    bool Write(const std::string& bytes) { return tolvar_test::WriteFileBytes(kFactoryFile, bytes); }

private:
    bool hadRecovery_, hadOem_, existed_;
    std::string saved_;
};

// Builds a little-endian UTF-16 file: the mark FF FE, then each unit low byte first, so L'V'
// (0x0056) becomes 56 00. No terminator is written.
std::string Utf16File(const std::wstring& text) {
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : text) bytes.push_back(static_cast<char>(c & 0xFF)), bytes.push_back(static_cast<char>(c >> 8));
    return bytes;
}

// Googletest makes a new fixture for each test, so the file is removed and the Version value saved
// before each body runs. The value itself keeps the machine's content until a test changes it.
class EnvironmentInfoTest : public ::testing::Test {
protected:
    FactoryFile file_;
    MachineValue version_{kProductKey, L"Version"};
};

TEST_F(EnvironmentInfoTest, TheFactoryFileIsCopiedWholeAndReadBackCleaned) {
    // The pairs show the cleaning. Text from the underscore on is dropped, as are a leading space
    // and control characters anywhere, so " V2.5.1_X\r\n" gives "V2.5.1" and "1.\t2\x01.3" gives
    // "1.2.3". A space inside stays, as in the third case.
    struct Case {
        const char* what;
        std::string bytes;
        std::wstring stored;
        std::string version;
    } cases[] = {
        {"single-byte", "9.1.0.120_SP1\r\n", L"9.1.0.120_SP1\r\n", "9.1.0.120"},
        {"UTF-16", Utf16File(L" V2.5.1_X\r\n"), L" V2.5.1_X\r\n", "V2.5.1"},
        {"single-byte above 0x7F", "A\xE9 1", L"A\u00E9 1", TextUtils::UnicodeToANSI(L"A\u00E9 1")},
        {"control characters inside", "1.\t2\x01.3", L"1.\t2\x01.3", "1.2.3"},
    };
    // The order matters: GetProductVersion reads the file and writes the registry copy that the
    // next two checks look at. Each case overwrites the copy left by the one before.
    for (const Case& c : cases) {
        ASSERT_TRUE(file_.Write(c.bytes)) << c.what;
        EXPECT_EQ(EnvironmentInfo::GetProductVersion(), c.version) << c.what;
        EXPECT_EQ(version_.Read(), c.stored) << c.what << ": the registry copy is the content unchanged";
        EXPECT_EQ(EnvironmentInfo::GetVersionFromRegistry(), c.version) << c.what;
    }
}

TEST_F(EnvironmentInfoTest, AnEmptyOrMissingFileLeavesTheRegistryCopy) {
    // The "_KEEP" tail tells the two readings apart: the getter must cut it off, while the raw
    // value must still have it, which shows that the cleaned text is not written back.
    ASSERT_TRUE(version_.SetString(L"7.7.7_KEEP"));
    EXPECT_EQ(EnvironmentInfo::GetProductVersion(), "7.7.7") << "no file";
    ASSERT_TRUE(file_.Write(""));
    EXPECT_EQ(EnvironmentInfo::GetProductVersion(), "7.7.7") << "an empty file";
    EXPECT_EQ(version_.Read(), L"7.7.7_KEEP");
    // A UTF-16 file of just its byte-order mark is empty too.
    ASSERT_TRUE(file_.Write("\xFF\xFE"));
    EXPECT_EQ(EnvironmentInfo::GetProductVersion(), "7.7.7");
    EXPECT_EQ(version_.Read(), L"7.7.7_KEEP");
}

TEST_F(EnvironmentInfoTest, RegistryCopiesOfSixtyThreeCharactersOrMoreGiveNothing) {
    tolvar_test::LogCapture log;
    // 62 characters are the longest accepted text, 63 with the terminator. One more gives an empty
    // result, not a shortened version.
    ASSERT_TRUE(version_.SetString(std::wstring(62, L'9')));
    EXPECT_EQ(EnvironmentInfo::GetVersionFromRegistry(), std::string(62, '9'));
    ASSERT_TRUE(version_.SetString(std::wstring(63, L'9')));
    EXPECT_EQ(EnvironmentInfo::GetVersionFromRegistry(), "");
    ASSERT_TRUE(version_.SetString(std::wstring(300, L'9')));
    EXPECT_EQ(EnvironmentInfo::GetVersionFromRegistry(), "");
    // This check has to come before the deletion: a text that is too long is dropped silently, but
    // a missing value is logged as an error.
    EXPECT_TRUE(log.Lines().empty());
    version_.Delete();
    EXPECT_EQ(EnvironmentInfo::GetVersionFromRegistry(), "");
    EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, L"Registry GetValue fail(VxTolvar::EnvironmentInfo::GetVersionFromRegistry)"));
}

TEST_F(EnvironmentInfoTest, AMissingProductKeyIsCreatedVolatile) {
    // An existing key would be opened as it is, and its volatility would say nothing about the
    // code under test. With the key absent, the fixture has also noted that it must delete it at
    // the end.
    if (KeyExists(kProductKey)) GTEST_SKIP() << "this machine has a Product key already";
    // Why: HKLM\HARDWARE is volatile, and a plain key below it cannot be made.
    VxTolvar::win::UniqueHKey plain;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, plain.put(), nullptr),
              ERROR_CHILD_MUST_BE_VOLATILE);
    ASSERT_TRUE(file_.Write("5.4.3_Z\r\n"));
    EXPECT_EQ(EnvironmentInfo::GetProductVersion(), "5.4.3");
    EXPECT_EQ(version_.Read(), L"5.4.3_Z\r\n");
    // The key made is volatile: a plain child is refused below it as well.
    VxTolvar::win::UniqueHKey child;
    // The refused call leaves no child behind, so the fixture can still delete the Product key.
    std::wstring childPath = std::wstring(kProductKey) + L"\\Child";
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, childPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, child.put(), nullptr),
              ERROR_CHILD_MUST_BE_VOLATILE);
}

TEST(EnvironmentInfoTrim, ANullTextIsLogged) {
    tolvar_test::LogCapture log;
    EXPECT_EQ(VxTolvar::environment_detail::TrimOemVersion(nullptr), "");
    EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, L"TrimOemVersion parameter: eomVersion is nullptr(VxTolvar::TrimOemVersion)"));
    EXPECT_EQ(VxTolvar::environment_detail::TrimOemVersion("  1.2_x\n"), "1.2");
}

TEST(EnvironmentInfoCVersion, TheSkuFirstThenTheProductVersion) {
    int asked = 0;
    // Makes a supplier of a product version that counts its calls. The text is captured by value
    // because the parameter is gone once the outer lambda returns; the counter is shared by
    // reference.
    auto version = [&](const char* text) {
        return [&asked, text] {
            ++asked;
            return std::string(text);
        };
    };
    using VxTolvar::environment_detail::ProductCVersion;
    // The version text holds a different code, C456, so the result shows which source was used.
    EXPECT_EQ(ProductCVersion(L"C233", version("9.1.0.120(C456E3R1P1)")), "C233");
    EXPECT_EQ(asked, 0) << "an SKU that is a code settles it";
    // A code is a capital C and exactly three digits. "C23", the empty SKU, "C2333" and "c233" all
    // fail that, so each of these four calls goes on to the supplier, which makes the final count
    // 4.
    EXPECT_EQ(ProductCVersion(L"C23", version("9.1.0.120(C233E3R1P1)")), "C233");
    EXPECT_EQ(ProductCVersion(L"", version("  C001 ")), "C001");
    EXPECT_EQ(ProductCVersion(L"C2333", version("no code")), "");
    EXPECT_EQ(ProductCVersion(L"c233", version("")), "");
    EXPECT_EQ(asked, 4);
}

TEST_F(EnvironmentInfoTest, LiveCVersionFromTheFactoryFile) {
    ASSERT_TRUE(file_.Write("9.1.0.120(C456E3R1P1)"));
    std::string sku = TextUtils::UnicodeToANSI(SmBiosHelper::GetInstance()->GetSysSKU());
    // Repeats the rule for an SKU that is a code, because the real firmware decides whether the
    // file's C456 is reached at all.
    bool skuIsCode = sku.size() == 4 && sku[0] == 'C' && isdigit(sku[1]) && isdigit(sku[2]) && isdigit(sku[3]);
    EXPECT_EQ(EnvironmentInfo::GetProductCVersion(), skuIsCode ? sku : "C456");
    // With made-up firmware texts (the environment_fake_dmi test) the SKU is a code.
    if (const char* expected = std::getenv("TOLVAR_EXPECT_SKU")) {
        EXPECT_EQ(EnvironmentInfo::GetProductCVersion(), expected);
    }
}

TEST(EnvironmentInfoSerial, TheCacheIsFilledOnceUnderItsLock) {
    VxTolvar::environment_detail::SerialNumberCache cache;
    std::atomic<int> asked{0};
    auto source = [&] {
        ++asked;
        // Yielding inside the source gives the other threads a chance to enter Get while the first
        // fill is still running; without a lock, the counter could then pass 1.
        std::this_thread::yield();
        return std::wstring(L"SN-1");
    };
    std::vector<std::thread> threads;
    std::vector<std::string> results(16);
    // The index is captured by value since the loop goes on changing it. Each thread writes only
    // its own slot of a vector sized beforehand, so the results need no lock.
    for (int i = 0; i < 16; ++i) threads.emplace_back([&, i] { results[i] = cache.Get(source); });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(asked.load(), 1);
    for (const std::string& r : results) EXPECT_EQ(r, "SN-1");
    // While the source gives nothing, every call asks again.
    VxTolvar::environment_detail::SerialNumberCache empty;
    int emptyAsked = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(empty.Get([&] {
            ++emptyAsked;
            return std::wstring();
        }),
                  "");
    }
    EXPECT_EQ(emptyAsked, 3);
    // An empty answer is not kept, so the same cache still takes a serial number that turns up
    // later.
    EXPECT_EQ(empty.Get([] { return std::wstring(L"late"); }), "late");
}

TEST(EnvironmentInfoSerial, LiveSerialNumberIsTheSmbiosOne) {
    std::string expected = TextUtils::UnicodeToANSI(SmBiosHelper::GetInstance()->GetSysSerialNumber());
    EXPECT_EQ(EnvironmentInfo::GetSerialNumber(), expected);
    if (const char* serial = std::getenv("TOLVAR_EXPECT_SERIAL")) {
        EXPECT_EQ(EnvironmentInfo::GetSerialNumber(), serial);
    }
}

TEST(EnvironmentInfoSku, SystemSkuAsUtf8) {
    MachineValue sku(kBiosKey, L"SystemSKU");
    ASSERT_TRUE(sku.SetString(L"B\u00F6\u00F6k-SKU"));
    // Each U+00F6 becomes the two UTF-8 bytes C3 B6.
    EXPECT_EQ(EnvironmentInfo::GetSystemSKU(), "B\xC3\xB6\xC3\xB6k-SKU");
    sku.Delete();
    EXPECT_EQ(EnvironmentInfo::GetSystemSKU(), "");
    EXPECT_EQ(EnvironmentInfo::GetDeviceName(), "");
}

TEST(EnvironmentInfoWindows, ProductNameAndBuildBranch) {
    tolvar_test::LogCapture log;
    MachineValue name(kVersionKey, L"ProductName");
    MachineValue branch(kVersionKey, L"BuildBranch");
    ASSERT_TRUE(name.SetString(L"Windows 10 Pro"));
    ASSERT_TRUE(branch.SetString(L"vb_release"));
    EXPECT_EQ(EnvironmentInfo::GetOsVersion(), "Windows 10 Pro");
    EXPECT_EQ(EnvironmentInfo::GetOsBuildBranch(), "vb_release");
    // The 128-byte buffer: 127 characters fit, 128 do not.
    ASSERT_TRUE(name.SetString(std::wstring(127, L'n')));
    EXPECT_EQ(EnvironmentInfo::GetOsVersion(), std::string(127, 'n'));
    ASSERT_TRUE(name.SetString(std::wstring(128, L'n')));
    ASSERT_TRUE(branch.SetString(std::wstring(128, L'b')));
    EXPECT_EQ(EnvironmentInfo::GetOsVersion(), "");
    EXPECT_EQ(EnvironmentInfo::GetOsBuildBranch(), "");
    EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, L"strcpy_s fail(VxTolvar::EnvironmentInfo::GetOsVersion)"));
    EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, L"strcpy_s fail(VxTolvar::EnvironmentInfo::GetOsBuildBranch)"));
    // The exact comparison below needs a log without the two strcpy_s errors.
    log.Clear();
    name.Delete();
    branch.Delete();
    EXPECT_EQ(EnvironmentInfo::GetOsVersion(), "");
    EXPECT_EQ(EnvironmentInfo::GetOsBuildBranch(), "");
    // Comparing the whole list, not just searching it, proves that the missing branch added no
    // line.
    EXPECT_EQ(log.Lines(), std::vector<std::wstring>{L"Get registry value fail(VxTolvar::EnvironmentInfo::GetOsVersion)"})
        << "a missing build branch is not logged";
}

TEST(EnvironmentInfoWindows, BuildNumberAndUpdateRevision) {
    MachineValue build(kVersionKey, L"CurrentBuildNumber");
    MachineValue ubr(kVersionKey, L"UBR");
    ASSERT_TRUE(build.SetString(L"19045"));
    ubr.Delete();
    EXPECT_EQ(EnvironmentInfo::GetOsCurrentBuildNumber(), "19045");
    EXPECT_EQ(EnvironmentInfo::GetOsUBR(), "");
    EXPECT_EQ(EnvironmentInfo::GetOsBuildVersion(), "") << "no UBR";
    ASSERT_TRUE(ubr.SetNumber(3803));
    EXPECT_EQ(EnvironmentInfo::GetOsUBR(), "3803");
    EXPECT_EQ(EnvironmentInfo::GetOsBuildVersion(), "19045.3803");
    ASSERT_TRUE(ubr.SetNumber(0xFFFFFFFFu));
    // The largest DWORD must print as unsigned, not as -1.
    EXPECT_EQ(EnvironmentInfo::GetOsUBR(), "4294967295");
    // Other types, and a REG_DWORD that is not 4 bytes long, are no revision.
    ASSERT_TRUE(ubr.SetString(L"3803"));
    EXPECT_EQ(EnvironmentInfo::GetOsUBR(), "");
    unsigned long long wide = 3803;
    ASSERT_TRUE(ubr.Set(REG_QWORD, &wide, sizeof wide));
    EXPECT_EQ(EnvironmentInfo::GetOsUBR(), "");
    unsigned short two = 3803;
    // The registry stores the given length without checking it against the type, so this leaves a
    // REG_DWORD of two bytes.
    ASSERT_TRUE(ubr.Set(REG_DWORD, &two, sizeof two));
    EXPECT_EQ(EnvironmentInfo::GetOsUBR(), "");
    // The build number is still 19045 here, so the empty result comes from the revision alone.
    EXPECT_EQ(EnvironmentInfo::GetOsBuildVersion(), "");
    // 128 characters are a build number, 129 are not; without one there is no build version.
    ASSERT_TRUE(ubr.SetNumber(1));
    ASSERT_TRUE(build.SetString(std::wstring(128, L'1')));
    EXPECT_EQ(EnvironmentInfo::GetOsCurrentBuildNumber(), std::string(128, '1'));
    ASSERT_TRUE(build.SetString(std::wstring(129, L'1')));
    EXPECT_EQ(EnvironmentInfo::GetOsCurrentBuildNumber(), "");
    EXPECT_EQ(EnvironmentInfo::GetOsBuildVersion(), "");
    build.Delete();
    EXPECT_EQ(EnvironmentInfo::GetOsBuildVersion(), "");
}

}  // namespace
