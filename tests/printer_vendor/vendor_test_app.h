// A throw-away application folder with vendor_probe (and the two libraries) in it, for tests of
// the vendor manager, which finds its configuration and the vendor libraries beside the running
// executable.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/probe_run.h"
#include "support/temp_dir.h"

namespace vendor_test {

using nlohmann::json;

// The configuration places, relative to the application folder, in search order.
inline const wchar_t* const kFirstPlace = L"components\\accessories_center\\config\\VendorSdkCfg.xml";
inline const wchar_t* const kSecondPlace = L"components\\accessories_center\\config\\vxprinter\\VendorSdkCfg.xml";
inline const wchar_t* const kThirdPlace = L"config\\VendorSdkCfg.xml";

using tolvar_test::ProbeRun;

class ProbeApp {
public:
    ProbeApp() { ready_ = tolvar_test::CopyBesideLibraries({L"vendor_probe.exe"}, dir_.path()); }

    bool ready() const { return ready_; }
    const std::wstring& dir() const { return dir_.path(); }
    std::wstring Path(const std::wstring& relative) const { return dir_.File(relative); }

    bool Write(const std::wstring& relative, const std::string& bytes) const {
        return tolvar_test::WriteFileBytes(Path(relative), bytes);
    }
    bool MakeDir(const std::wstring& relative) const { return tolvar_test::MakeDirs(Path(relative)); }
    bool Exists(const std::wstring& relative) const {
        return GetFileAttributesW(Path(relative).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    // Copies one of the built fixture libraries (first, second, other, firstcase, unsigned,
    // tampered) to `relative`.
    bool CopyFixture(const std::wstring& kind, const std::wstring& relative) const {
        std::wstring target = Path(relative);
        tolvar_test::MakeDirs(target.substr(0, target.find_last_of(L'\\')));
        std::wstring from = tolvar_test::ExeDir() + L"\\vendor_fixture\\" + kind + L"\\VendorFixture.dll";
        return CopyFileW(from.c_str(), target.c_str(), FALSE) != 0;
    }

    ProbeRun Run(const std::wstring& arguments) const {
        return tolvar_test::RunProbe(Path(L"vendor_probe.exe"), arguments, dir());
    }

private:
    tolvar_test::TempDir dir_;
    bool ready_ = false;
};

// One <product> element; a field given as nullptr is left out.
struct Product {
    const char* productId = "";
    const char* sdkname = "";
    const char* name = "";
    const char* driverPathName = "";
    const char* usbIds = "";
    const char* scanInterfaceDllName = "";
    const char* discoverDllName = "";
};

inline std::string ProductXml(const Product& p) {
    std::string xml = "    <product>\n";
    auto field = [&xml](const char* element, const char* value) {
        if (value) xml += std::string("      <") + element + ">" + value + "</" + element + ">\n";
    };
    field("productId", p.productId);
    field("sdkname", p.sdkname);
    field("name", p.name);
    field("driverPathName", p.driverPathName);
    field("usbIds", p.usbIds);
    field("scanInterfaceDllName", p.scanInterfaceDllName);
    field("discoverDllName", p.discoverDllName);
    return xml + "    </product>\n";
}

// A configuration with a version and a windows platform element holding `products`.
inline std::string ConfigXml(const std::vector<Product>& products, const std::string& version = "1.0.3") {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VendorSdkConfig>\n  <version>" + version +
                      "</version>\n  <windows>\n";
    for (const Product& p : products) xml += ProductXml(p);
    return xml + "  </windows>\n</VendorSdkConfig>\n";
}

inline std::vector<std::string> Names(const json& listResult) {
    std::vector<std::string> names;
    for (const json& v : listResult["vendors"]) names.push_back(v["name"].get<std::string>());
    return names;
}

}  // namespace vendor_test
