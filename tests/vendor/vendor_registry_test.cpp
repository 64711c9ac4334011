// The scanner driver's address under HKLM (in the tests' own Wine prefix).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "tolvar/vendor/vendor_dll_mgr.h"

namespace {

const wchar_t kKey[] = L"SOFTWARE\\Veltrix\\VxPrinter\\Karvo\\ScanPort";

bool ReadAddress(std::wstring& value, DWORD& type) {
    DWORD bytes = 0;
    // The first call passes no buffer and only learns the size in bytes; a missing key or value
    // ends here with false.
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kKey, L"IPAddr", RRF_RT_ANY, &type, nullptr, &bytes) != ERROR_SUCCESS)
        return false;
    std::wstring buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kKey, L"IPAddr", RRF_RT_ANY, &type, &buffer[0], &bytes) != ERROR_SUCCESS)
        return false;
    // The byte count includes the terminator of a string value: "ab" as REG_SZ gives 6 bytes, so 3
    // characters, and dropping the trailing null leaves 2.
    buffer.resize(bytes / sizeof(wchar_t));
    if (!buffer.empty() && buffer.back() == L'\0') buffer.pop_back();
    value = buffer;
    return true;
}

// Puts back whatever the machine held before the test.
class SavedAddress {
public:
    SavedAddress() { had_ = ReadAddress(value_, type_); }
    ~SavedAddress() {
        if (had_) {
            // ReadAddress stripped the terminator, so the size adds one character to write it
            // back.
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
    // Declared first and so destroyed last: the old value returns only after the manager and the
    // log capture are gone.
    SavedAddress saved;
    tolvar_test::LogCapture log;
    VendorDllMgr manager;
    for (const std::wstring text : {L"192.168.1.20", L"", L"not an address \u00e9\u6771", L"fe80::1%12"}) {
        SCOPED_TRACE(tolvar_test::Narrow(text));
        EXPECT_EQ(manager.SetDriverScanIpPath(text), 0);
        // A value no case writes, so the empty-text case passes only if ReadAddress really
        // replaced it.
        std::wstring stored = L"?";
        DWORD type = 0;
        ASSERT_TRUE(ReadAddress(stored, type));
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(stored, text);
    }
    EXPECT_FALSE(log.Contains(L"Set Scan ip value failed.(VendorDllMgr::SetDriverScanIpPath)"));
}

}  // namespace
