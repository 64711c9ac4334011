// Runs LocalEnvironment inside whatever folder it was copied to (the file is found under the
// running program's folder) and prints one JSON object per line: every log line of the
// library as {"log": level, "line": text}, and after each command the six values.
//   get       the instance's values (loaded on first use)
//   reload    LoadConfig on the instance, then its values
//   new       a separately constructed object's values
//   delete    deletes config\local_config\local_environment.xml
//   use FILE  copies FILE (relative to the program's folder) over that file
//   copy      the instance copied by construction and by assignment (and self-assignment)
#include <windows.h>

#include <nlohmann/json.hpp>

#include <string>

#include "tolvar/endpoints/local_environment.h"
#include "support/probe_log_sink.h"
#include "tolvar/printer_vendor/printer_host.h"

namespace {

using nlohmann::ordered_json;

using tolvar_probe::Utf8;

void Print(const ordered_json& object) { tolvar_probe::PrintLine(object); }

ordered_json Values(VxTolvar::LocalEnvironment& env) {
    return {{"VotaHostUrl", env.GetVotaHostUrl()}, {"TERMS", env.GetTermsUrl()},
            {"PRIVACY", env.GetPrivacyUrl()},      {"Faq", env.GetFaqUrl()},
            {"Cards", env.GetCardsUrl()},          {"SelfInfoList", env.GetSelfInfoListUrl()}};
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    tolvar_probe::PrintLibraryLogLines();
    const std::wstring folder = Tolvar::GetCurrentExePath();
    const std::wstring file = folder + L"\\config\\local_config\\local_environment.xml";
    for (int i = 1; i < argc; ++i) {
        const std::wstring command = argv[i];
        ordered_json result = {{"cmd", Utf8(command)}};
        if (command == L"get") {
            result["values"] = Values(VxTolvar::LocalEnvironment::GetInstance());
        } else if (command == L"reload") {
            VxTolvar::LocalEnvironment::GetInstance().LoadConfig();
            result["values"] = Values(VxTolvar::LocalEnvironment::GetInstance());
        } else if (command == L"new") {
            VxTolvar::LocalEnvironment separate;
            result["values"] = Values(separate);
        } else if (command == L"copy") {
            VxTolvar::LocalEnvironment& instance = VxTolvar::LocalEnvironment::GetInstance();
            VxTolvar::LocalEnvironment constructed(instance);
            VxTolvar::LocalEnvironment assigned;
            assigned = instance;
            VxTolvar::LocalEnvironment& self = assigned;
            assigned = self;
            result["constructed"] = Values(constructed);
            result["assigned"] = Values(assigned);
        } else if (command == L"delete") {
            result["ok"] = DeleteFileW(file.c_str()) != 0;
        } else if (command == L"use" && i + 1 < argc) {
            result["ok"] = CopyFileW((folder + L"\\" + argv[++i]).c_str(), file.c_str(), FALSE) != 0;
        } else {
            result["error"] = "unknown command";
            Print(result);
            return 2;
        }
        Print(result);
    }
    return 0;
}
