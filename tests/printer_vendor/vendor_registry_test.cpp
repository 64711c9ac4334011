// The scanner driver's address under HKLM (in the tests' own Wine prefix).
#include <windows.h>

#include <gtest/gtest.h>

#include <sddl.h>

#include <string>
#include <vector>

#include "core/win_handles.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "tolvar/printer_vendor/vendor_dll_mgr.h"

namespace {

const wchar_t kKey[] = L"SOFTWARE\\Veltrix\\VxPrinter\\Karvo\\ScanPort";

// Reads the value in two calls, first for its size and then for its data. On failure `value` stays
// as the caller set it, though `type` may have changed.
bool ReadAddress(std::wstring& value, DWORD& type) {
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kKey, L"IPAddr", RRF_RT_ANY, &type, nullptr, &bytes) != ERROR_SUCCESS)
        return false;
    std::wstring buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kKey, L"IPAddr", RRF_RT_ANY, &type, &buffer[0], &bytes) != ERROR_SUCCESS)
        return false;
    buffer.resize(bytes / sizeof(wchar_t));
    // The stored terminator would otherwise count as part of the text and break comparisons. An
    // empty stored text is a lone terminator and ends up empty here.
    if (!buffer.empty() && buffer.back() == L'\0') buffer.pop_back();
    value = buffer;
    return true;
}

// Puts back whatever the machine held before the test.
class SavedAddress {
public:
    // Declared first in a test, this object is destroyed last, after a key locked in an inner
    // scope has been opened up again.
    SavedAddress() { had_ = ReadAddress(value_, type_); }
    ~SavedAddress() {
        if (had_) {
            // The size must be in bytes and include the terminator, hence the extra character.
            RegSetKeyValueW(HKEY_LOCAL_MACHINE, kKey, L"IPAddr", type_, value_.c_str(),
                            static_cast<DWORD>((value_.size() + 1) * sizeof(wchar_t)));
        } else {
            RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kKey, L"IPAddr");
        }
    }

private:
    bool had_ = false;
    std::wstring value_;
    DWORD type_ = REG_SZ;
};

TEST(VendorScanAddress, AnyTextIsStoredAsIpAddr) {
    SavedAddress saved;
    tolvar_test::LogCapture log;
    VendorDllMgr manager;
    // The empty text follows a non-empty one, so a call that skipped writing it would leave the
    // old address behind and fail the comparison.
    for (const std::wstring text : {L"192.168.1.20", L"", L"not an address \u00e9\u6771", L"fe80::1%12"}) {
        SCOPED_TRACE(tolvar_test::Narrow(text));
        EXPECT_EQ(manager.SetDriverScanIpPath(text), 0);
        std::wstring stored = L"?";
        DWORD type = 0;
        ASSERT_TRUE(ReadAddress(stored, type));
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(stored, text);
    }
    EXPECT_FALSE(log.Contains(L"Set Scan ip value failed.(VendorDllMgr::SetDriverScanIpPath)"));
}

// Denies everyone access to the key while it lives (the owner keeps the right to put the
// access list back), then restores an access list that lets everyone in again.
class LockedKey {
public:
    LockedKey() {
        VxTolvar::win::UniqueHKey key;
        // READ_CONTROL is needed to save the present access list and WRITE_DAC to replace it.
        // `locked_` becomes true only after both steps, so the destructor never writes back a list
        // that was not read.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, READ_CONTROL | WRITE_DAC, key.put()) != ERROR_SUCCESS) return;
        DWORD size = 0;
        RegGetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, nullptr, &size);
        saved_.resize(size);
        if (size && RegGetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, saved_.data(), &size) == ERROR_SUCCESS)
            locked_ = SetSddl(key.get(), L"D:P(D;;KA;;;WD)");
    }
    ~LockedKey() {
        if (!locked_) return;
        VxTolvar::win::UniqueHKey key;
        // WRITE_DAC alone is requested because the deny entry would refuse the ordinary key
        // rights.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, WRITE_DAC, key.put()) == ERROR_SUCCESS)
            RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, saved_.data());
    }
    bool locked() const { return locked_; }

private:
    static bool SetSddl(HKEY key, const wchar_t* sddl) {
        VxTolvar::win::UniqueLocal descriptor;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, descriptor.put(), nullptr))
            return false;
        return RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor.get()) == ERROR_SUCCESS;
    }
    std::vector<unsigned char> saved_;
    bool locked_ = false;
};

TEST(VendorScanAddress, AKeyThatCannotBeOpenedGives2011) {
    SavedAddress saved;
    VendorDllMgr manager;
    ASSERT_EQ(manager.SetDriverScanIpPath(L"10.0.0.1"), 0);  // the key exists from here on
    tolvar_test::LogCapture log;
    // The starting -1 is neither success nor the expected 2011, so it cannot pass for an answer
    // from the manager.
    int result = -1;
    {
        LockedKey locked;
        ASSERT_TRUE(locked.locked());
        LONG access = ERROR_SUCCESS;
        {
            VxTolvar::win::UniqueHKey probe;
            access = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_ALL_ACCESS, probe.put());
        }
        // Skipping returns from the test, and the destructors still run: the key is unlocked
        // first, then the saved address is put back.
        if (access == ERROR_SUCCESS) GTEST_SKIP() << "Wine does not apply the key's access list here";
        result = manager.SetDriverScanIpPath(L"10.0.0.2");
    }
    EXPECT_EQ(result, 2011);
    EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, L"Set Scan ip value failed.(VendorDllMgr::SetDriverScanIpPath)"));
    // The read has to wait until the inner scope has ended, since the locked key would refuse it
    // too. Finding the first address proves that the failed call changed nothing.
    std::wstring stored;
    DWORD type = 0;
    ASSERT_TRUE(ReadAddress(stored, type));
    EXPECT_EQ(stored, L"10.0.0.1");
}

}  // namespace
