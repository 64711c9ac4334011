// tolvar version FILE [--json]: the version resource of any module or program: file and
// product versions and the texts of its string table.
#include <windows.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "args.h"
#include "commands.h"
#include "console.h"
#include "tolvar/files/file_utils.h"
#include "tolvar/sysinfo/module_ver.h"

namespace tolvar_cli {

namespace {

const char kVersionUsage[] =
    "usage: tolvar version FILE [--json]\n"
    "  the file and product versions, company, description and product name of FILE\n";

struct VersionAnswers {
    std::wstring file;
    // Starts at -1 so that a size not yet read cannot be taken for that of an empty file.
    long long size = -1;
    std::wstring fileVersion;
    std::wstring productVersion;
    std::wstring company;
    std::wstring description;
    std::wstring product;
};

// Asks twice: the first call returns the needed size with the terminating null, the second the
// length without it, so the last resize drops the null. For C:\a.txt that is 9, then 8. The file
// need not exist; if the first call fails, the path comes back unchanged.
std::wstring FullPath(const std::wstring& path) {
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(path.c_str(), n, &full[0], nullptr);
    full.resize(n);
    return full;
}

std::wstring Dotted(const unsigned short (&v)[4]) {
    return std::to_wstring(v[0]) + L"." + std::to_wstring(v[1]) + L"." + std::to_wstring(v[2]) + L"." +
           std::to_wstring(v[3]);
}

// The member pointer lets one function serve the company, description and product getters. The
// buffer starts as zeros, so a getter that writes nothing yields an empty string, and the returned
// text ends at the first null.
std::wstring Text(const VxTolvar::ModuleVer& module,
                  int (VxTolvar::ModuleVer::*read)(wchar_t*, int) const) {
    std::vector<wchar_t> buffer(VxTolvar::ModuleVer::kTextCapacity, L'\0');
    (module.*read)(buffer.data(), static_cast<int>(buffer.size()));
    return buffer.data();
}

int Refuse(bool asJson, const std::wstring& file, const std::string& message, const ordered_json& code = nullptr) {
    ordered_json j;
    j["file"] = Utf8(file);
    return Fail("version", asJson, message, code, j);
}

std::string Line(const char* label, const std::wstring& value) {
    std::string text = label;
    text.resize(text.size() < 18 ? 18 : text.size(), ' ');
    return text + (value.empty() ? std::string("-") : Shown(value)) + "\n";
}

}  // namespace

int RunVersion(const Args& args) {
    ParsedArgs parsed;
    int early = ParseArgs("version", kVersionUsage, args, CommandOptions{{}, {}, 1, 1}, parsed);
    if (early >= 0) return early;
    VersionAnswers a;
    a.file = FullPath(parsed.positional[0]);
    ordered_json code;
    const std::string problem = NotAFile(a.file, code);
    if (!problem.empty()) return Refuse(parsed.json(), a.file, Shown(parsed.positional[0]) + ": " + problem, code);
    a.size = VxTolvar::FileSize(a.file);

    std::wstring path = a.file;
    const bool hasFileVersion = VxTolvar::FileUtils::GetFileVersion(path, a.fileVersion);
    VxTolvar::ModuleVer module;
    if (module.Init(a.file.c_str())) {
        unsigned short product[4] = {};
        module.GetProductVersion(product);
        a.productVersion = Dotted(product);
        a.company = Text(module, &VxTolvar::ModuleVer::GetCompanyName);
        a.description = Text(module, &VxTolvar::ModuleVer::GetFileDescription);
        a.product = Text(module, &VxTolvar::ModuleVer::GetProductName);
    }
    if (!hasFileVersion) return Refuse(parsed.json(), a.file, Shown(parsed.positional[0]) + " has no version resource (not a program or library, or one built without version information)");

    if (parsed.json()) {
        nlohmann::ordered_json j;
        j["file"] = Utf8(a.file);
        j["size"] = a.size;
        j["fileVersion"] = Utf8(a.fileVersion);
        j["productVersion"] = Utf8(a.productVersion);
        j["companyName"] = Utf8(a.company);
        j["fileDescription"] = Utf8(a.description);
        j["productName"] = Utf8(a.product);
        Out(Dump(j));
    } else {
        Out(Line("File:", a.file) + Line("Size:", std::to_wstring(a.size)) + Line("File version:", a.fileVersion) +
            Line("Product version:", a.productVersion) + Line("Company:", a.company) +
            Line("Description:", a.description) + Line("Product name:", a.product));
    }
    return kExitDone;
}

}  // namespace tolvar_cli
