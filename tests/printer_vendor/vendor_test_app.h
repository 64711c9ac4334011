// A throw-away application folder with vendor_probe (and the two libraries) in it, for tests of
// the vendor manager, which finds its configuration and the vendor libraries beside the running
// executable.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace vendor_test {

using nlohmann::json;

// The configuration places, relative to the application folder, in search order.
inline const wchar_t* const kFirstPlace = L"components\\accessories_center\\config\\VendorSdkCfg.xml";
inline const wchar_t* const kSecondPlace = L"components\\accessories_center\\config\\vxprinter\\VendorSdkCfg.xml";
inline const wchar_t* const kThirdPlace = L"config\\VendorSdkCfg.xml";

struct ProbeRun {
    bool started = false;
    unsigned long exitCode = 0;
    std::string output;
    std::vector<json> results;                       // one per command, in order
    std::vector<std::pair<int, std::string>> logs;   // level, line

    bool HasLog(int level, const std::string& line) const {
        for (const auto& entry : logs) {
            if (entry.first == level && entry.second == line) return true;
        }
        return false;
    }
    int CountLog(const std::string& line) const {
        int count = 0;
        for (const auto& entry : logs) count += entry.second == line ? 1 : 0;
        return count;
    }
    std::string LogText() const {
        std::string text;
        for (const auto& entry : logs) text += std::to_string(entry.first) + " " + entry.second + "\n";
        return text;
    }
};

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
        ProbeRun run;
        tolvar_test::ChildResult child = tolvar_test::RunChild(Path(L"vendor_probe.exe"), arguments, dir());
        run.started = child.started && !child.timedOut;
        run.exitCode = child.exitCode;
        run.output = child.output;
        size_t start = 0;
        while (start < child.output.size()) {
            size_t end = child.output.find('\n', start);
            if (end == std::string::npos) end = child.output.size();
            std::string line = child.output.substr(start, end - start);
            start = end + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            json object = json::parse(line, nullptr, false);
            if (!object.is_object()) continue;  // not ours (a Wine message)
            if (object.contains("log")) {
                run.logs.emplace_back(object["log"].get<int>(), object["line"].get<std::string>());
            } else {
                run.results.push_back(object);
            }
        }
        return run;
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
