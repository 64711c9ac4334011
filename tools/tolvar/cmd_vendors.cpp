// tolvar vendors [--json]              the configured printer vendors and their SDK libraries
// tolvar vendors --load NAME [--json]  verify and load one vendor's library, call its greeting
#include <windows.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>
#include <vector>

#include "args.h"
#include "commands.h"
#include "console.h"
#include "core/win_handles.h"
#include "library_log.h"
#include "printer_vendor/printer_host_internal.h"
#include "tolvar/printer_vendor/printer_host.h"
#include "tolvar/printer_vendor/vendor_dll_mgr.h"

namespace tolvar_cli {
namespace {

using json = nlohmann::ordered_json;

// The export of the sample vendor SDK that --load calls to show the library works.
const char kGreetingExport[] = "VendorSdkGetGreeting";

std::string Text(const std::string& ansi) { return Utf8(Tolvar::StringToWString(ansi)); }
// Outside data in the readable listing: control characters as escapes.
std::string Plain(const std::string& ansi) { return Shown(Tolvar::StringToWString(ansi)); }
// For the readable listing: an empty field shows as "-".
std::string OrDash(const std::string& ansi) { return ansi.empty() ? "-" : Plain(ansi); }

int Fail(bool asJson, const std::string& message, json details = json::object()) {
    return tolvar_cli::Fail("vendors", asJson, message, nullptr, details);
}

std::string NoVendorsMessage() {
    return "no vendors configured: no readable VendorSdkCfg.xml with vendors for this platform under " +
           Utf8(Tolvar::GetCurrentExePath());
}

// A folder with the library's name does not count, and a path whose attributes cannot be read
// counts as absent.
bool IsFile(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

int ListVendors(bool asJson) {
    VendorDllMgr& manager = VendorDllMgr::GetInstance();
    std::vector<VendorInfo> vendors;
    if (manager.GetCurrentSupportList(vendors) != VendorDllMgr::kOk) return Fail(asJson, NoVendorsMessage());

    json out = {{"applicationFolder", Utf8(Tolvar::GetCurrentExePath())}, {"vendors", json::array()}};
    std::string text = "Application folder: " + Shown(Tolvar::GetCurrentExePath()) + "\n" +
                       std::to_string(vendors.size()) + " vendor(s) configured:\n";
    for (const VendorInfo& vendor : vendors) {
        std::wstring library;
        int status = manager.GetPrinterDllByVendorName(Tolvar::StringToWString(vendor.name), library);
        // Where the loader takes the library from (a copy in the accessories folder comes first).
        const std::wstring resolved = manager.GetDeviceLibraryPath(vendor.sdkname);
        const std::wstring loadsFrom = resolved.empty() ? library : resolved;
        const char* state = status == VendorDllMgr::kPathTooLong ? "path too long"
                            : IsFile(loadsFrom)                  ? "present"
                                                                 : "missing";
        out["vendors"].push_back({{"name", Text(vendor.name)},
                                  {"productId", Text(vendor.productId)},
                                  {"sdkName", Text(vendor.sdkname)},
                                  {"driverPathName", Text(vendor.driverPathName)},
                                  {"usbIds", Text(vendor.usbIds)},
                                  {"discoverDllName", Text(vendor.discoverDllName)},
                                  {"scanInterfaceDllName", Text(vendor.scanInterfaceDllName)},
                                  {"library", Utf8(library)},
                                  {"loadsFrom", Utf8(loadsFrom)},
                                  {"libraryState", state},
                                  {"status", status}});
        text += "\n  " + Plain(vendor.name) + "  (product " + OrDash(vendor.productId) + ")\n" +
                "    library:   " + Shown(library) + "  [" + state + "]\n" +
                (loadsFrom != library ? "    loads:     " + Shown(loadsFrom) + "\n" : std::string()) +
                "    driver:    " + OrDash(vendor.driverPathName) + "\n" +
                "    USB ids:   " + OrDash(vendor.usbIds) + "\n" +
                "    discover:  " + OrDash(vendor.discoverDllName) + "\n" +
                "    scan:      " + OrDash(vendor.scanInterfaceDllName) + "\n";
    }
    Out(asJson ? Dump(out) : text);
    return 0;
}

int LoadVendor(const std::wstring& name, bool asJson) {
    VendorDllMgr& manager = VendorDllMgr::GetInstance();
    json out = {{"vendor", Utf8(name)}};
    std::wstring library;
    const int status = manager.GetPrinterDllByVendorName(name, library);
    if (status == VendorDllMgr::kVendorTableEmpty) return Fail(asJson, NoVendorsMessage(), out);
    std::vector<VendorInfo> vendors;
    manager.GetCurrentSupportList(vendors);
    if (status == VendorDllMgr::kVendorNotSupported) {
        std::string known;
        for (const VendorInfo& vendor : vendors) known += (known.empty() ? "" : ", ") + Text(vendor.name);
        return Fail(asJson, "unknown vendor '" + Utf8(name) + "' (configured: " + known + ")", out);
    }
    out["library"] = Utf8(library);
    if (status == VendorDllMgr::kPathTooLong)
        return Fail(asJson, "the library path of vendor '" + Utf8(name) + "' is longer than 260 characters", out);

    std::string sdkname;
    const std::string ansiName = Tolvar::WStringToString(name);
    for (const VendorInfo& vendor : vendors) {
        if (vendor.name == ansiName) sdkname = vendor.sdkname;
    }

    HMODULE module = nullptr;
    bool loaded = false;
    std::vector<std::string> reasons;
    {
        LibraryLog log;
        loaded = manager.GetDeviceHandle(module, sdkname);
        reasons = log.Errors();
    }
    out["loaded"] = loaded;
    if (!loaded) {
        out["log"] = reasons;
        std::string why;
        for (const std::string& reason : reasons) {
            if (reason == "signature is not verified") {
                why = "its signature is not verified: it is not signed by one of the expected companies, so it was "
                      "not loaded. Reinstall the vendor's software from its maker";
            } else if (reason.rfind("appKivroBaseDll: LoadLibrary false.errorno = ", 0) == 0) {
                why = "Windows could not load it: " +
                      ErrorWords(std::strtoul(reason.c_str() + reason.find('=') + 2, nullptr, 10));
            } else if (reason == "fullPath size is unvalid") {
                why = "its path is longer than 260 characters";
            } else if (why.empty()) {
                why = reason;
            }
        }
        if (why.empty()) why = "it could not be loaded";
        return Fail(asJson, "vendor '" + Shown(name) + "': " + Plain(sdkname) + " was refused: " + why, out);
    }
    const VxTolvar::win::UniqueModule owned(module);

    const std::wstring modulePath = VxTolvar::host_detail::ModuleFileName<wchar_t>(GetModuleFileNameW, module);
    out["module"] = Utf8(modulePath);
    out["export"] = kGreetingExport;
    using Greeting = const char* (*)();
    auto greeting = reinterpret_cast<Greeting>(reinterpret_cast<void*>(GetProcAddress(module, kGreetingExport)));
    const char* text = greeting ? greeting() : nullptr;
    const bool hasReply = text != nullptr;
    const std::string reply = hasReply ? text : "";  // copied: the text lives in the library
    out["greeting"] = hasReply ? json(reply) : json(nullptr);

    if (asJson) {
        Out(Dump(out));
    } else {
        Out("Vendor " + Utf8(name) + ": signature verified, library loaded\n  " + Utf8(modulePath) + "\n" +
            (hasReply ? "  " + std::string(kGreetingExport) + "() = \"" + reply + "\"\n"
                   : "  (the library has no " + std::string(kGreetingExport) + " export)\n"));
    }
    return 0;
}

}  // namespace

int RunVendors(const Args& args) {
    static const char kUsage[] =
        "usage: tolvar vendors [--json]\n"
        "       tolvar vendors --load NAME [--json]\n";
    ParsedArgs parsed;
    // A result of 0 or more is a finished exit code to pass on at once; a negative one means the
    // command should go on with parsed.
    int early = ParseArgs("vendors", kUsage, args, CommandOptions{{}, {L"--load"}, 0, 0}, parsed);
    if (early >= 0) return early;
    return parsed.HasValue(L"--load") ? LoadVendor(parsed.Value(L"--load"), parsed.json())
                                      : ListVendors(parsed.json());
}

}  // namespace tolvar_cli
