#include "tolvar/printer_vendor/vendor_dll_mgr.h"

#include "core/layout_check.h"

#include <windows.h>

#include <cwchar>
#include <string>

#include "core/log.h"
#include "core/win_handles.h"
#include "process/verified_load.h"
#include "tolvar/documents/xml_document.h"
#include "tolvar/files/file_utils.h"
#include "tolvar/process/process_utils.h"
#include "tolvar/registry/registry_utils.h"
#include "tolvar/printer_vendor/printer_host.h"
#include "printer_vendor/printer_host_internal.h"
#include "printer_vendor/vendor_dll_mgr_internal.h"

namespace {

constexpr size_t kMaxLibraryPath = MAX_PATH;  // 260: longer composed paths are refused

// Where the configuration is looked for, in order, under the application folder. The last one
// is taken without a test, so a missing file is reported by the load.
const wchar_t* const kConfigPlaces[] = {
    L"\\components\\accessories_center\\config\\VendorSdkCfg.xml",
    L"\\components\\accessories_center\\config\\vxprinter\\VendorSdkCfg.xml",
    L"\\config\\VendorSdkCfg.xml",
};
const wchar_t kAccessoriesFolder[] = L"\\components\\accessories_center\\";
const wchar_t kScanPortKey[] = L"SOFTWARE\\Veltrix\\VxPrinter\\Karvo\\ScanPort";
const wchar_t kScanAddressValue[] = L"IPAddr";

bool IsExistingFile(const std::wstring& path) { return VxTolvar::FileUtils::FileExists(path); }

// The loader appends ".dll" to a file name without an extension, which would load a different
// file from the one whose signature was checked; a trailing dot makes it take the name as is.
std::wstring ExactLoadPath(const std::wstring& path) {
    const size_t nameStart = path.find_last_of(L"\\/");
    const size_t dot = path.find(L'.', nameStart == std::wstring::npos ? 0 : nameStart + 1);
    return dot == std::wstring::npos ? path + L"." : path;
}

// The library GetDeviceHandle loads: the accessories folder's copy first, else the one beside the
// executable. "" without the application folder: the path would then resolve against the
// current drive's root.
std::wstring LibraryPath(const std::wstring& appFolder, const std::string& dllName) {
    if (appFolder.empty()) return {};
    // The Windows calls read the name up to its first NUL; the extension test of the load
    // must see that same name, or it would leave a ".dll" that follows the NUL to the loader.
    std::wstring name = Tolvar::StringToWString(dllName);
    name.resize(wcslen(name.c_str()));
    const std::wstring accessory = appFolder + kAccessoriesFolder + name;
    return IsExistingFile(accessory) ? accessory : appFolder + L"\\" + name;
}

VxTolvar::vendor_detail::VerifiedHook g_verifiedHook = nullptr;
void* g_verifiedHookContext = nullptr;

}  // namespace

void VxTolvar::vendor_detail::SetVerifiedHookForTesting(VerifiedHook hook, void* context) {
    g_verifiedHook = hook;
    g_verifiedHookContext = context;
}

VendorDllMgr& VendorDllMgr::GetInstance() {
    static VendorDllMgr instance;
    return instance;
}

VendorDllMgr::VendorDllMgr() { RefreshVendorInfo(); }

VendorDllMgr::VendorDllMgr(const VendorDllMgr& other) = default;

VendorDllMgr& VendorDllMgr::operator=(const VendorDllMgr& other) = default;

VendorDllMgr::~VendorDllMgr() = default;

std::string VendorDllMgr::GetOsTypeName() { return "windows"; }

void VendorDllMgr::RefreshVendorInfo() { ParseXmlToVendorInfo(GetOsTypeName()); }

bool VendorDllMgr::GetXMLDocumentToVendorInfo(VxXMLDocument& doc) {
    static const char kOp[] = "VendorDllMgr::GetXMLDocumentToVendorInfo";
    const std::wstring appFolder = Tolvar::GetCurrentExePath();
    if (appFolder.empty()) {
        // The application folder could not be read: the places would then resolve against the
        // current drive's root and pick up someone else's file, so the file counts as missing.
        VxTolvar::LogInfo(kOp, "LoadFile is err=", static_cast<int>(VX_XML_ERROR_FILE_NOT_FOUND));
        return false;
    }
    std::wstring path;
    for (const wchar_t* place : kConfigPlaces) {
        path = appFolder + place;
        if (IsExistingFile(path)) break;
    }

    const int code = doc.LoadFile(Tolvar::WStringToString(path));
    if (code != 0) {
        VxTolvar::LogInfo(kOp, "LoadFile is err=", code);
        return false;
    }
    if (doc.IsDocumentNull()) {
        VxTolvar::LogInfo(kOp, "doc is null.");
        return false;
    }
    std::string version;
    if (!Tolvar::ReadXmlNodeValue(doc.RootElement(), "version", version)) {
        VxTolvar::LogInfo(kOp, "root is null.");
        return false;
    }
    VxTolvar::LogInfo(kOp, "RefreshVendor. version=", version);
    return true;
}

void VendorDllMgr::ParseXmlToVendorInfo(const std::string& platform) {
    static const char kOp[] = "VendorDllMgr::ParseXmlToVendorInfo";
    VxXMLDocument doc;
    if (!GetXMLDocumentToVendorInfo(doc)) {
        VxTolvar::LogInfo(kOp, "doc is null.");
        return;
    }
    VxXmlElement root = doc.RootElement();
    VxXmlElement platformNode = root.IsElementNull() ? VxXmlElement() : root.FirstNode(platform);
    if (platformNode.IsElementNull()) {
        VxTolvar::LogError(kOp, "platformNode is null. platform=", platform);
        return;
    }

    struct Field {
        const char* element;
        std::string VendorInfo::*member;
        const char* missingLine;
    };
    static const Field kFields[] = {
        {"productId", &VendorInfo::productId, "productId is null."},
        {"sdkname", &VendorInfo::sdkname, "sdkname is null."},
        {"name", &VendorInfo::name, "name is null."},
        {"driverPathName", &VendorInfo::driverPathName, "driverPathName is null."},
        {"usbIds", &VendorInfo::usbIds, "usbIds is null."},
        {"scanInterfaceDllName", &VendorInfo::scanInterfaceDllName, "scanInterfaceDllName is null."},
        {"discoverDllName", &VendorInfo::discoverDllName, "discoverDllName is null."},
    };

    for (VxXmlElement product = platformNode.FirstNode("product"); !product.IsElementNull();
         product = product.NextSiblingElement("product")) {
        VendorInfo info;
        for (const Field& field : kFields) {
            if (!Tolvar::ReadXmlNodeValue(product, field.element, info.*field.member))
                VxTolvar::LogInfo(kOp, field.missingLine);
        }
        m_vendorNameMap.emplace(info.name, info);  // a name already present keeps its first record
        VxTolvar::LogInfo(kOp, "printerDllName=", info.sdkname);
    }
}

int VendorDllMgr::GetPrinterDllByVendorName(const std::wstring& vendorName, std::wstring& dllPath) {
    static const char kOp[] = "VendorDllMgr::GetPrinterDllByVendorName";
    if (m_vendorNameMap.empty()) {
        VxTolvar::LogInfo(kOp, "vendorNameMap is empty.");
        return kVendorTableEmpty;
    }
    auto found = m_vendorNameMap.find(Tolvar::WStringToString(vendorName));
    if (found == m_vendorNameMap.end()) {
        VxTolvar::LogInfo(kOp, "vendorName is not support.vendorName=", vendorName);
        return kVendorNotSupported;
    }
    dllPath = Tolvar::GetCurrentExePath() + L"\\" + Tolvar::StringToWString(found->second.sdkname);
    if (dllPath.size() > kMaxLibraryPath) {
        VxTolvar::LogError(kOp, "fullPath size is unvalid");
        return kPathTooLong;
    }
    return kOk;
}

int VendorDllMgr::GetCurrentSupportList(std::vector<VendorInfo>& list) {
    if (m_vendorNameMap.empty()) {
        VxTolvar::LogInfo("VendorDllMgr::GetCurrentSupportList", "vendorNameMap is empty.");
        return kVendorTableEmpty;
    }
    list.reserve(list.size() + m_vendorNameMap.size());
    for (const auto& entry : m_vendorNameMap) list.push_back(entry.second);
    return kOk;
}

std::wstring VendorDllMgr::GetDeviceLibraryPath(const std::string& dllName) {
    return LibraryPath(Tolvar::GetCurrentExePath(), dllName);
}

bool VendorDllMgr::GetDeviceHandle(HMODULE& module, const std::string& dllName) {
    static const char kOp[] = "VendorDllMgr::GetDeviceHandle";
    return VxTolvar::Guarded(kOp, false, [&] {
        const std::wstring appFolder = Tolvar::GetCurrentExePath();
        const std::wstring path = LibraryPath(appFolder, dllName);
        if (path.empty() || path.size() > kMaxLibraryPath) {
            VxTolvar::LogError(kOp, "fullPath size is unvalid");
            return false;
        }

        // The file and every folder down to it stay held from before the signature check until
        // after the load, so the file the loader opens by this path is the one checked. The
        // signature is verified once, through the held handle, and matched against both names.
        VxTolvar::vendor_detail::HeldPath held;
        VxTolvar::portable::SubjectName subject;
        if (!held.Hold(appFolder, path) ||
            !VxTolvar::trust::VerifyFileSignature(held.file(), path.c_str(), false, subject) ||
            !(VxTolvar::portable::SubjectNamesSigner(subject, VxTolvar::kFirstExpectedSigner) ||
              VxTolvar::portable::SubjectNamesSigner(subject, VxTolvar::kSecondExpectedSigner))) {
            VxTolvar::LogError(kOp, "signature is not verified");
            return false;
        }

        if (g_verifiedHook) g_verifiedHook(path, g_verifiedHookContext);

        // A full path: the loader takes this file, never one found through the search path.
        VxTolvar::win::UniqueModule loaded(LoadLibraryW(ExactLoadPath(path).c_str()));
        if (!loaded) {
            const DWORD error = GetLastError();
            VxTolvar::LogError(kOp, "appKivroBaseDll: LoadLibrary false.errorno = ", error);
            return false;
        }
        // The loader may still redirect a name (a module already loaded under it, a system
        // redirection); hand out the module only when it is the very file that was checked.
        const std::wstring loadedPath =
            VxTolvar::host_detail::ModuleFileName<wchar_t>(GetModuleFileNameW, loaded.get());
        if (!VxTolvar::vendor_detail::SameFile(held.file(), loadedPath)) {
            VxTolvar::LogError(kOp, "signature is not verified");
            return false;
        }
        module = loaded.release();
        return true;
    });
}

int VendorDllMgr::SetDriverScanIpPath(const std::wstring& ipAddress) {
    VxTolvar::RegistryUtils registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKey(kScanPortKey, true) || !registry.WriteString(kScanAddressValue, ipAddress)) {
        VxTolvar::LogError("VendorDllMgr::SetDriverScanIpPath", "Set Scan ip value failed.");
        return kScanAddressNotStored;
    }
    return kOk;
}

// ---- the binary layout callers were built against (x64) ----

struct VendorInfoLayout {
    TOLVAR_FIELD(VendorInfo, productId, std::string, 0);
    TOLVAR_FIELD(VendorInfo, sdkname, std::string, 32);
    TOLVAR_FIELD(VendorInfo, name, std::string, 64);
    TOLVAR_FIELD(VendorInfo, driverPathName, std::string, 96);
    TOLVAR_FIELD(VendorInfo, usbIds, std::string, 128);
    TOLVAR_FIELD(VendorInfo, discoverDllName, std::string, 160);
    TOLVAR_FIELD(VendorInfo, scanInterfaceDllName, std::string, 192);
    TOLVAR_SIZE(VendorInfo, 224);

    using VendorTable = std::map<std::string, VendorInfo>;
    TOLVAR_LAYOUT_BEGIN
    TOLVAR_FIELD(VendorDllMgr, m_vendorNameMap, VendorTable, 0);
    TOLVAR_SIZE(VendorDllMgr, 48);
    TOLVAR_LAYOUT_END
};
