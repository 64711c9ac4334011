// Runs the vendor manager inside whatever folder it was copied to (the manager finds its
// configuration beside the running executable) and prints one JSON object per line: every log
// line of the library as {"log": level, "line": text}, and the result of each command.
//   list | prefilled-list | path <vendor> | load <dllName> | refresh | appdir | replace <from> <to>
// Relative paths of `replace` are taken under the program's folder.
#include <windows.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "support/probe_log_sink.h"
#include "tolvar/printer_vendor/printer_host.h"
#include "tolvar/printer_vendor/vendor_dll_mgr.h"

namespace {

using nlohmann::json;

using tolvar_probe::Utf8;

void Print(const json& object) { tolvar_probe::PrintLine(object); }

json Record(const VendorInfo& info) {
    return {{"productId", info.productId},   {"sdkname", info.sdkname},
            {"name", info.name},             {"driverPathName", info.driverPathName},
            {"usbIds", info.usbIds},         {"discoverDllName", info.discoverDllName},
            {"scanInterfaceDllName", info.scanInterfaceDllName}};
}

// Taking the list by value lets a caller hand in entries of its own. The same vector then goes to
// the manager, so comparing `before` with the printed vendors shows whether earlier entries were
// kept or dropped.
json List(std::vector<VendorInfo> list) {
    size_t before = list.size();
    int rc = VendorDllMgr::GetInstance().GetCurrentSupportList(list);
    json records = json::array();
    for (const VendorInfo& info : list) records.push_back(Record(info));
    return {{"rc", rc}, {"before", before}, {"vendors", records}};
}

}  // namespace

// Commands run in order inside one process and share the manager's single instance, so state left
// by one is seen by the next. With `list replace a b refresh list`, index 2 is `replace`, which
// moves `i` to 4, and the loop goes on with `refresh` at 5.
int wmain(int argc, wchar_t** argv) {
    tolvar_probe::PrintLibraryLogLines();
    const std::wstring appFolder = Tolvar::GetCurrentExePath();
    for (int i = 1; i < argc; ++i) {
        const std::wstring command = argv[i];
        // This merely looks ahead. A command that takes an argument advances `i` itself, and a
        // missing argument becomes an empty text.
        const std::wstring argument = i + 1 < argc ? argv[i + 1] : L"";
        json result = {{"cmd", Utf8(command)}};
        if (command == L"list") {
            result.update(List({}));
        } else if (command == L"prefilled-list") {
            // Two preset entries make `before` 2. Their names run in descending order, so a sorted
            // result would differ from one that kept the order.
            VendorInfo a;
            a.name = "kept-1";
            VendorInfo b;
            b.name = "kept-0";
            result.update(List({a, b}));
        } else if (command == L"path") {
            ++i;
            std::wstring path = L"untouched";
            result["rc"] = VendorDllMgr::GetInstance().GetPrinterDllByVendorName(argument, path);
            result["path"] = Utf8(path);
        } else if (command == L"load") {
            ++i;
            // A value that is neither null nor a possible module address (modules load above the
            // first 64 KB) separates "left alone" from "set to null".
            HMODULE sentinel = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x5A5A));
            HMODULE module = sentinel;
            std::string name = Tolvar::WStringToString(argument);
            result["ok"] = VendorDllMgr::GetInstance().GetDeviceHandle(module, name);
            result["untouched"] = module == sentinel;
            if (module != sentinel && module != nullptr) {
                wchar_t path[1024] = {};
                GetModuleFileNameW(module, path, 1024);
                result["module"] = Utf8(path);
                using Tag = const char* (*)();
                // The tag comes from the loaded code itself, so it tells apart libraries that
                // share one file name. A library without this export gives an empty tag.
                auto tag = reinterpret_cast<Tag>(reinterpret_cast<void*>(GetProcAddress(module, "VendorFixtureTag")));
                result["tag"] = tag ? tag() : "";
            }
        } else if (command == L"refresh") {
            VendorDllMgr::GetInstance().RefreshVendorInfo();
        } else if (command == L"separate-list") {
            // A second manager object beside the shared instance shows what a fresh one reports,
            // whatever the earlier commands did to the shared one.
            VendorDllMgr separate;
            std::vector<VendorInfo> list;
            result["rc"] = separate.GetCurrentSupportList(list);
            result["count"] = list.size();
        } else if (command == L"appdir") {
            result["path"] = Utf8(appFolder);
        } else if (command == L"replace") {
            // Two arguments are consumed here. Passing FALSE to CopyFileW lets the copy overwrite
            // a file that is already there.
            const std::wstring to = i + 2 < argc ? argv[i + 2] : L"";
            i += 2;
            result["ok"] = CopyFileW((appFolder + L"\\" + argument).c_str(), (appFolder + L"\\" + to).c_str(), FALSE) != 0;
        } else {
            result["error"] = "unknown command";
            // The error is printed before leaving, so the reader gets the lines of the earlier
            // commands as well as the reason for exit code 2.
            Print(result);
            return 2;
        }
        Print(result);
    }
    return 0;
}
