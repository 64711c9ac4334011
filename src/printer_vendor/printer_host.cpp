// Printer-host queries: facts about the machine that the printer companion application shows
// or sends to its vendors' SDKs.
#include "tolvar/printer_vendor/printer_host.h"

#include <windows.h>
#include <shlwapi.h>
#include <wlanapi.h>

#include <algorithm>
#include <cctype>
#include <iomanip>
#include <sstream>
#include <vector>

#include "core/app_folder.h"
#include "core/log.h"
#include "core/text_convert.h"
#include "core/win_handles.h"
#include "tolvar/core/safe_string.h"
#include "tolvar/core/text_utils.h"
#include "tolvar/process/process_utils.h"
#include "tolvar/registry/registry_utils.h"
#include "printer_vendor/printer_host_internal.h"

namespace {

using VxTolvar::LogError;
using VxTolvar::TextUtils;

using VxTolvar::host_detail::kPathChars;
// The registry facts and the driver version leave as UTF-8; GetCurrentExePathA and the two public
// string converters use the ANSI code page instead.
constexpr unsigned int kUtf8 = CP_UTF8;
constexpr DWORD kNtBuildFlagBits = 0xF0000000u;  // free/checked flags above the build number

const wchar_t kPrinterAppKey[] = L"SOFTWARE\\Veltrix\\VxPrinter";
const wchar_t kWindowsVersionKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
const wchar_t kBiosKey[] = L"HARDWARE\\DESCRIPTION\\System\\BIOS";
const wchar_t kDriverInf[] = L"\\Driver\\KvoDriver\\Printer\\VXV01PRNDRV.inf";

// One string value through a read-only RegistryUtils key; false when nothing was read.
bool ReadRegistryString(HKEY root, const std::wstring& key, const std::wstring& name,
                        std::wstring& value) {
    VxTolvar::RegistryUtils registry;
    registry.SetRootKey(root);
    if (!registry.OpenKeyReadOnly(key)) return false;
    return registry.ReadString(name, value);
}

}  // namespace

Tolvar::Tolvar() = default;
// Copies nothing: the object on the left stays as it was.
Tolvar& Tolvar::operator=(const Tolvar&) { return *this; }
Tolvar::~Tolvar() = default;


namespace VxTolvar {
namespace host_detail {

namespace {
// The user's value under HKEY_USERS\<sid>\<relativeKey>, or `fallback` when it is missing or
// empty. Without a SID there is no user hive to read: HKEY_USERS itself holds only the hives, so
// nothing below it is asked.
std::wstring ReadUserValue(const std::wstring& sid, const std::wstring& relativeKey, const std::wstring& name,
                           const std::wstring& fallback) {
    std::wstring value;
    if (sid.empty() || !ReadRegistryString(HKEY_USERS, sid + relativeKey, name, value) || value.empty()) {
        return fallback;
    }
    return value;
}
}  // namespace

std::wstring UserLanguage(const std::wstring& sid) {
    return ReadUserValue(sid, L"\\Control Panel\\International\\", L"LocaleName", L"en-US");
}

std::string UserCountry(const std::wstring& sid) {
    return TextUtils::WStringToString(ReadUserValue(sid, L"\\Control Panel\\International\\Geo", L"Name", L"US"),
                                      kUtf8);
}

}  // namespace host_detail
}  // namespace VxTolvar

std::wstring Tolvar::GetCurrentExePath() { return VxTolvar::AppFolder(); }

std::string Tolvar::GetCurrentExePathA() { return VxTolvar::AppFolderAnsi(); }

// Decodes ANSI, so UTF-8 results such as those of GetPCOS would be garbled here when they hold
// non-ASCII characters and the code page is not UTF-8.
std::wstring Tolvar::StringToWString(const std::string& text) {
    return VxTolvar::text_convert::ToWide(text, CP_ACP);
}

std::string Tolvar::WStringToString(const std::wstring& text) {
    return VxTolvar::text_convert::ToNarrow(text, CP_ACP);
}

// False means that the parent or the child is missing. An element that is present without text
// still returns true, so callers that need content must test `value` as well.
bool Tolvar::ReadXmlNodeValue(VxXmlElement parent, const std::string& name, std::string& value) {
    value.clear();
    if (parent.IsElementNull()) return false;
    VxXmlElement child = parent.FirstNode(name);
    if (child.IsElementNull()) return false;
    value = child.GetText();
    return true;
}

std::string Tolvar::DecimalToHexUp(unsigned short number, int width) {
    try {
        std::ostringstream stream;
        // The width is a minimum and never truncates: 171 with width 4 gives "00AB", 6699 with
        // width 2 gives "1A2B". Zero or a negative width means no padding.
        stream << std::hex << std::setfill('0') << std::setw(width > 0 ? width : 0) << number;
        std::string text = stream.str();
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        return text;
    } catch (...) {
        return std::string();  // a width too large to allocate: nothing may escape the library
    }
}

bool Tolvar::IsInstalledByAccessoryCenter() {
    std::wstring value;
    return ReadRegistryString(HKEY_LOCAL_MACHINE, kPrinterAppKey, L"InstallBy", value) &&
           value == L"1";
}

std::wstring Tolvar::GetCurrentUserLanguage() {
    return VxTolvar::host_detail::UserLanguage(VxTolvar::ProcessUtils::GetCurrentUserSidstr());
}

std::string Tolvar::GetCountryCode() {
    return VxTolvar::host_detail::UserCountry(VxTolvar::ProcessUtils::GetCurrentUserSidstr());
}

std::string Tolvar::GetPCOS() {
    std::wstring name;
    if (!ReadRegistryString(HKEY_LOCAL_MACHINE, kWindowsVersionKey, L"ProductName", name)) {
        LogError("Tolvar::GetPCOS", "Get Registry failed.");
        return {};
    }
    return TextUtils::WStringToString(name, kUtf8);
}

// Asks ntdll itself for the numbers, which do not depend on the application's compatibility
// manifest as those of GetVersionEx do.
std::string Tolvar::GetPCVersion() {
    wchar_t path[kPathChars] = {};
    UINT length = GetSystemDirectoryW(path, kPathChars);
    // Without the system folder the name alone would be looked up relative to the current
    // drive: refuse instead.
    if (length == 0 || length >= kPathChars) {
        LogError("Tolvar::GetPCVersion", "LoadLibrary failed");
        return {};
    }
    if (VxSafe::wcscat_s(path, kPathChars, L"\\ntdll.dll") != 0) return {};

    // The module must stay loaded until getNumbers has run; the holder lives to the end of the
    // function.
    VxTolvar::win::UniqueModule ntdll(LoadLibraryW(path));
    if (!ntdll) {
        LogError("Tolvar::GetPCVersion", "LoadLibrary failed");
        return {};
    }
    using GetNtVersionNumbers = void(WINAPI*)(DWORD*, DWORD*, DWORD*);
    auto getNumbers = reinterpret_cast<GetNtVersionNumbers>(
        reinterpret_cast<void*>(GetProcAddress(ntdll.get(), "RtlGetNtVersionNumbers")));
    if (!getNumbers) {
        LogError("Tolvar::GetPCVersion", "GetProcAddress failed");
        return {};
    }
    DWORD major = 0, minor = 0, build = 0;
    getNumbers(&major, &minor, &build);
    std::ostringstream text;
    // The mask drops the top four bits: a raw build of 0xF0004A61 becomes 0x4A61, printed as
    // 19041.
    text << major << '.' << minor << '.' << (build & ~kNtBuildFlagBits);
    return text.str();  // digits and dots: the same bytes in UTF-8
}

std::string Tolvar::GetPCModelName() {
    std::wstring family;
    if (!ReadRegistryString(HKEY_LOCAL_MACHINE, kBiosKey, L"SystemFamily", family)) {
        LogError("Tolvar::GetPCModelName", "Get Registry failed.");
        return {};
    }
    // The family is required but the version is optional: "Alpha" and "2.0" give "Alpha 2.0", and
    // "Alpha" alone is returned when the version cannot be read.
    std::wstring version;
    if (!ReadRegistryString(HKEY_LOCAL_MACHINE, kBiosKey, L"SystemVersion", version)) {
        LogError("Tolvar::GetPCModelName", "Get Registry failed.");
        return TextUtils::WStringToString(family, kUtf8);
    }
    return TextUtils::WStringToString(family + L" " + version, kUtf8);
}

std::string Tolvar::GetKvoDriverVersion() {
    std::wstring inf = GetCurrentExePath() + kDriverInf;
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    // Tested first because GetPrivateProfileStringW returns the same empty default for a missing
    // file as for a missing entry; this way the log tells the two apart.
    if (!GetFileAttributesExW(inf.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        LogError("Tolvar::GetKvoDriverVersion", "file not exist.");
        return {};
    }
    wchar_t text[kPathChars] = {};
    DWORD length =
        GetPrivateProfileStringW(L"Version", L"DriverVer", L"", text, kPathChars, inf.c_str());
    if (length == 0) {
        LogError("Tolvar::GetKvoDriverVersion", "GetKvoDriverVersion from inf file failed.",
                 GetLastError());
        return {};
    }
    // "DriverVer=<date>,<version>"
    std::vector<std::wstring> parts;
    TextUtils::SplitW(text, L",", parts);
    if (parts.size() < 2) {
        LogError("Tolvar::GetKvoDriverVersion", "DriverVer invalid.", std::wstring(text));
        return {};
    }
    return TextUtils::WStringToString(parts[1], kUtf8);
}

// A failure reaches only the log; the caller gets no result.
void Tolvar::DisconnectCurrentWIFI() {
    if (!VxTolvar::ProcessUtils::ExecuteCommand("netsh wlan disconnect")) {
        LogError("Tolvar::DisconnectCurrentWIFI", "ExecuteCommand failed");
    }
}

// Takes the first interface reported as connected and returns the profile name of its connection.
// `ssid` is empty whenever the result is false.
bool Tolvar::GetConnectedWifiSsid(std::wstring& ssid) {
    ssid.clear();
    using namespace VxTolvar::win;
    DWORD negotiated = 0;
    UniqueWlanHandle client;
    if (WlanOpenHandle(2, nullptr, &negotiated, client.put()) != ERROR_SUCCESS) return false;

    UniqueWlanMemory<WLAN_INTERFACE_INFO_LIST> interfaces;
    if (WlanEnumInterfaces(client.get(), nullptr, interfaces.put()) != ERROR_SUCCESS ||
        !interfaces) {
        return false;
    }
    // Points into the `interfaces` list, which must therefore outlive the query below.
    const WLAN_INTERFACE_INFO* connected = nullptr;
    for (DWORD i = 0; i < interfaces.get()->dwNumberOfItems; ++i) {
        if (interfaces.get()->InterfaceInfo[i].isState == wlan_interface_state_connected) {
            connected = &interfaces.get()->InterfaceInfo[i];
            break;
        }
    }
    if (!connected) return false;

    DWORD size = 0;
    UniqueWlanMemory<WLAN_CONNECTION_ATTRIBUTES> connection;
    // The connection can drop after the enumeration, so this query may fail even for an interface
    // just seen as connected.
    DWORD result = WlanQueryInterface(client.get(), &connected->InterfaceGuid,
                                      wlan_intf_opcode_current_connection, nullptr, &size,
                                      reinterpret_cast<void**>(connection.put()), nullptr);
    if (result != ERROR_SUCCESS) {
        LogError("Tolvar::GetConnectedWifiSsid", "WlanQueryInterface failed with error:", result);
        return false;
    }
    // The size is checked before any field is read, so a shorter block is never read past its end.
    if (!connection || size < sizeof(WLAN_CONNECTION_ATTRIBUTES)) return false;
    const WCHAR* profile = connection.get()->strProfileName;
    // The length is bounded by the field's capacity, so a name that fills it without a terminator
    // is still read correctly.
    ssid.assign(profile, wcsnlen(profile, WLAN_MAX_NAME_LENGTH));
    return true;
}
