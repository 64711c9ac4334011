#include "tolvar/sysinfo/environment_info.h"

#include "core/layout_check.h"

#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "core/log.h"
#include "core/win_handles.h"
#include "sysinfo/environment_info_internal.h"
#include "sysinfo/pure/environment_rules.h"
#include "tolvar/core/safe_string.h"
#include "tolvar/core/text_utils.h"
#include "tolvar/files/file_utils.h"
#include "tolvar/registry/registry_utils.h"
#include "tolvar/sysinfo/smbios_helper.h"

namespace VxTolvar {
namespace {

const wchar_t kProductKey[] = L"HARDWARE\\DESCRIPTION\\System\\Product";
const wchar_t kBiosKey[] = L"HARDWARE\\DESCRIPTION\\System\\BIOS";
const wchar_t kWindowsVersionKey[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion";
const char kFactoryVersionFile[] = "c:\\recovery\\OEM\\version.txt";

constexpr size_t kVersionBufferSize = 64;
// Counts the terminator, so the longest text OsText can return is 127 bytes.
constexpr size_t kOsTextBufferSize = 128;
// An exclusive limit on the text alone: 128 bytes pass, 129 do not.
constexpr size_t kBuildNumberLimit = 129;

// Reads a string value under HKLM; false when the key or the value cannot be read.
bool ReadMachineString(const wchar_t* key, const wchar_t* name, std::wstring& value) {
    RegistryUtils registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    return registry.OpenKeyReadOnly(key) && registry.ReadString(name, value);
}

// The narrow (ANSI) copy of `text`, or false when the conversion gives nothing.
bool Narrow(const std::wstring& text, std::string& narrow) {
    // The converted array is owned here and must be released with delete[], hence the array form
    // of unique_ptr.
    std::unique_ptr<char[]> converted(TextUtils::WcharToChar(text.c_str()));
    if (!converted) return false;
    narrow = converted.get();
    return true;
}

// "UBR" as a 4-byte REG_DWORD.
bool ReadUbr(DWORD& ubr) {
    RegistryUtils registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKeyReadOnly(kWindowsVersionKey)) return false;
    DWORD type = REG_NONE;
    DWORD value = 0;
    // Goes in as the room available and comes back as the bytes stored. A larger value, such as an
    // 8-byte REG_QWORD, already fails in the query with ERROR_MORE_DATA.
    DWORD size = sizeof value;
    if (RegQueryValueExW(registry.GetCurrentKey(), L"UBR", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
        ERROR_SUCCESS) {
        return false;
    }
    // A shorter value of that type would leave part of the number unset.
    if (type != REG_DWORD || size != sizeof value) return false;
    // Written on success alone, so after a false return the caller's variable is unchanged.
    ubr = value;
    return true;
}

// ProductName and BuildBranch: the ANSI text when it fits the 128-byte buffer.
std::string OsText(const char* operation, const wchar_t* name, bool logReadFailure) {
    std::wstring value;
    if (!ReadMachineString(kWindowsVersionKey, name, value)) {
        // A value that may well be absent can be asked for quietly: GetOsBuildBranch passes false,
        // GetOsVersion true. A failed conversion below gives "" without a log line in both cases.
        if (logReadFailure) LogError(operation, "Get registry value fail");
        return std::string();
    }
    std::string narrow;
    if (!Narrow(value, narrow)) return std::string();
    char buffer[kOsTextBufferSize] = {};
    if (VxSafe::strcpy_s(buffer, sizeof buffer, narrow.c_str()) != 0) {
        LogError(operation, "strcpy_s fail");
        return std::string();
    }
    return buffer;
}

// The factory file's content: UTF-16 after a byte-order mark, or one wide character per byte.
// False when the file cannot be opened.
bool ReadFactoryFile(std::wstring& content) {
    // Binary mode keeps the bytes as they are; text mode would turn CR LF into LF and stop at a
    // Ctrl-Z. The stream also serves as the test that the file can be opened, even when FileUtils
    // then reads it by path.
    std::ifstream file(kFactoryVersionFile, std::ios::binary);
    if (!file.is_open()) return false;
    if (FileUtils::IsFileUnicode(kFactoryVersionFile)) {
        content = FileUtils::GetUnicodeString(kFactoryVersionFile);
        return true;
    }
    content.clear();
    for (std::istreambuf_iterator<char> it(file), end; it != end; ++it) {
        // The step through unsigned char prevents sign extension: byte 0xE9 becomes 0x00E9, where
        // a signed char would give 0xFFE9.
        content.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*it)));
    }
    return true;
}

environment_detail::SerialNumberCache& TheSerialNumberCache() {
    // Built on first use, which the language makes safe between threads, and shared by all callers
    // in the process.
    static environment_detail::SerialNumberCache cache;
    return cache;
}

}  // namespace

namespace environment_detail {

std::string TrimOemVersion(const char* oemVersion) {
    if (!oemVersion) {
        LogError("VxTolvar::TrimOemVersion", "TrimOemVersion parameter: eomVersion is nullptr");
        return std::string();
    }
    return portable::CleanOemVersion(oemVersion);
}

std::string ProductCVersion(const std::wstring& sku, const std::function<std::string()>& productVersion) {
    if (!sku.empty()) {
        std::string code = TextUtils::UnicodeToANSI(sku);
        if (portable::IsCVersionCode(code)) return code;
    }
    // Reached for an empty SKU as well as for one that is no code. The callback given by
    // GetProductCVersion opens a file and may write to the registry, so it should stay behind the
    // SKU test.
    return portable::FindCVersionCode(productVersion());
}

std::string SerialNumberCache::Get(const std::function<std::wstring()>& source) {
    // Held while the source runs, so that simultaneous first callers do not all query it. The
    // source must therefore not call Get on the same cache: the mutex is not recursive. The
    // returned copy is made before the lock is released.
    std::lock_guard<std::mutex> lock(mutex_);
    if (value_.empty()) value_ = TextUtils::UnicodeToANSI(source());
    return value_;
}

bool EnsureProductKey() {
    win::UniqueHKey key;
    // Any failure to open leads on to the create, not just a missing key. The create opens a key
    // that already exists, so denied access ends as false there. Closing the handle does not
    // remove the volatile key, which lasts until the system shuts down.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_ALL_ACCESS, key.put()) == ERROR_SUCCESS) return true;
    // Keys under the volatile HKLM\HARDWARE must be volatile themselves: a plain create fails
    // there with ERROR_CHILD_MUST_BE_VOLATILE.
    return RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                           key.put(), nullptr) == ERROR_SUCCESS;
}

}  // namespace environment_detail

// Both assignments leave the target as it is; no getter here reads instance data.
EnvironmentInfo& EnvironmentInfo::operator=(const EnvironmentInfo&) { return *this; }
EnvironmentInfo& EnvironmentInfo::operator=(EnvironmentInfo&&) { return *this; }

std::string EnvironmentInfo::GetProductVersion() {
    // The outcome is deliberately dropped: when the file is missing or the write fails, a
    // "Version" value already in the registry is still returned. The key does not survive a
    // restart, so the text is written again on each call that finds it.
    Guarded("VxTolvar::EnvironmentInfo::GetProductVersion", false, [] {
        std::wstring content;
        // An empty file must not overwrite a version that is already stored.
        if (!ReadFactoryFile(content) || content.empty()) return false;
        if (!environment_detail::EnsureProductKey()) return false;
        RegistryUtils registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        return registry.OpenKey(kProductKey, false) && registry.WriteString(L"Version", content);
    });
    return GetVersionFromRegistry();
}

std::string EnvironmentInfo::GetVersionFromRegistry() {
    // Static so that the lambda can use it without a capture.
    static const char kOperation[] = "VxTolvar::EnvironmentInfo::GetVersionFromRegistry";
    return Guarded(kOperation, std::string(), [] {
        std::wstring value;
        if (!ReadMachineString(kProductKey, L"Version", value)) {
            LogError(kOperation, "Registry GetValue fail");
            return std::string();
        }
        std::string narrow;
        if (!Narrow(value, narrow)) {
            LogError(kOperation, "WcharToChar fail");
            return std::string();
        }
        // Zeroed because a text that is too long skips the copy: TrimOemVersion then gets an empty
        // string. With a size of 64, a text of 62 bytes is the longest one copied.
        char buffer[kVersionBufferSize] = {};
        // A text of 63 characters or more is not taken at all (and not logged).
        if (narrow.size() < kVersionBufferSize - 1 && VxSafe::strcpy_s(buffer, sizeof buffer, narrow.c_str()) != 0) {
            LogError(kOperation, "strcpy fail");
            return std::string();
        }
        return environment_detail::TrimOemVersion(buffer);
    });
}

std::string EnvironmentInfo::GetProductCVersion() {
    return Guarded("VxTolvar::EnvironmentInfo::GetProductCVersion", std::string(), [] {
        return environment_detail::ProductCVersion(SmBiosHelper::GetInstance()->GetSysSKU(),
                                                   [] { return GetProductVersion(); });
    });
}

std::string EnvironmentInfo::GetDeviceName() { return std::string(); }

std::string EnvironmentInfo::GetSystemSKU() {
    return Guarded("VxTolvar::EnvironmentInfo::GetSystemSKU", std::string(), [] {
        std::wstring value;
        if (!ReadMachineString(kBiosKey, L"SystemSKU", value)) return std::string();
        // UTF-8, unlike the ANSI text of the other registry getters.
        return TextUtils::UnicodeToUTF8(value);
    });
}

std::string EnvironmentInfo::GetSerialNumber() {
    return Guarded("VxTolvar::EnvironmentInfo::GetSerialNumber", std::string(), [] {
        // An empty answer is not kept, so a failed SMBIOS read is tried again on the next call.
        return TheSerialNumberCache().Get([] { return SmBiosHelper::GetInstance()->GetSysSerialNumber(); });
    });
}

std::string EnvironmentInfo::GetOsVersion() {
    return Guarded("VxTolvar::EnvironmentInfo::GetOsVersion", std::string(), [] {
        return OsText("VxTolvar::EnvironmentInfo::GetOsVersion", L"ProductName", true);
    });
}

std::string EnvironmentInfo::GetOsBuildBranch() {
    return Guarded("VxTolvar::EnvironmentInfo::GetOsBuildBranch", std::string(), [] {
        return OsText("VxTolvar::EnvironmentInfo::GetOsBuildBranch", L"BuildBranch", false);
    });
}

std::string EnvironmentInfo::GetOsCurrentBuildNumber() {
    return Guarded("VxTolvar::EnvironmentInfo::GetOsCurrentBuildNumber", std::string(), [] {
        std::wstring value;
        std::string narrow;
        if (!ReadMachineString(kWindowsVersionKey, L"CurrentBuildNumber", value) || !Narrow(value, narrow)) {
            return std::string();
        }
        return narrow.size() < kBuildNumberLimit ? narrow : std::string();
    });
}

std::string EnvironmentInfo::GetOsUBR() {
    return Guarded("VxTolvar::EnvironmentInfo::GetOsUBR", std::string(), [] {
        DWORD ubr = 0;
        // A revision of 0 gives "0", which callers can tell from the "" of an unreadable value.
        return ReadUbr(ubr) ? std::to_string(ubr) : std::string();
    });
}

std::string EnvironmentInfo::GetOsBuildVersion() {
    return Guarded("VxTolvar::EnvironmentInfo::GetOsBuildVersion", std::string(), [] {
        std::string build = GetOsCurrentBuildNumber();
        DWORD ubr = 0;
        // Without the build number a lone ".3803" would pass for a version.
        if (build.empty() || !ReadUbr(ubr)) return std::string();
        // Build "19045" with a UBR of 3803 gives "19045.3803".
        return build + "." + std::to_string(ubr);
    });
}

}  // namespace VxTolvar

// ---- the binary layout callers were built against (x64) ----

namespace VxTolvar {

struct EnvironmentInfoLayout {
    static_assert(std::is_empty<EnvironmentInfo>::value, "EnvironmentInfo has no data members");
};

}  // namespace VxTolvar
