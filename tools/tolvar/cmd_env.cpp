// tolvar env: every answer of the environment information (factory version, C version code,
// system SKU, serial number, Windows values).
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "args.h"
#include "commands.h"
#include "console.h"
#include "tolvar/core/text_utils.h"
#include "tolvar/sysinfo/environment_info.h"

namespace tolvar_cli {

namespace {

const char kEnvUsage[] =
    "usage: tolvar env [--json]\n"
    "\n"
    "Shows the environment information: the factory product version (reading it refreshes its\n"
    "registry copy from c:\\recovery\\OEM\\version.txt, as the library does), the copy itself,\n"
    "the C version code, device name, system SKU, serial number, and the Windows product name,\n"
    "build branch, build number, update revision and build version. Missing answers are null.\n";

// One line of the report. `key` points to a string literal, so copying an Answer is harmless; an
// empty `utf8` means there was no answer.
struct Answer {
    const char* key;
    std::string utf8;
};

// Asks for every value once, in the order both output forms print them.
std::vector<Answer> Ask() {
    using VxTolvar::EnvironmentInfo;
    // The library's texts are ANSI, except the system SKU (UTF-8).
    auto ansi = [](const std::string& text) { return Utf8(VxTolvar::TextUtils::ANSIToUnicode(text)); };
    std::vector<Answer> answers;
    // This comes before the registry copy on purpose: reading the product version refreshes that
    // copy, so the next line shows the refreshed value.
    answers.push_back({"productVersion", ansi(EnvironmentInfo::GetProductVersion())});
    answers.push_back({"versionFromRegistry", ansi(EnvironmentInfo::GetVersionFromRegistry())});
    answers.push_back({"productCVersion", ansi(EnvironmentInfo::GetProductCVersion())});
    answers.push_back({"deviceName", ansi(EnvironmentInfo::GetDeviceName())});
    // Already UTF-8, so it skips the conversion; reading it as ANSI would garble any character
    // outside ASCII.
    answers.push_back({"systemSku", EnvironmentInfo::GetSystemSKU()});
    answers.push_back({"serialNumber", ansi(EnvironmentInfo::GetSerialNumber())});
    answers.push_back({"osVersion", ansi(EnvironmentInfo::GetOsVersion())});
    answers.push_back({"osBuildBranch", ansi(EnvironmentInfo::GetOsBuildBranch())});
    answers.push_back({"osCurrentBuildNumber", ansi(EnvironmentInfo::GetOsCurrentBuildNumber())});
    answers.push_back({"osUbr", ansi(EnvironmentInfo::GetOsUBR())});
    answers.push_back({"osBuildVersion", ansi(EnvironmentInfo::GetOsBuildVersion())});
    return answers;
}

}  // namespace

int RunEnv(const Args& args) {
    ParsedArgs parsed;
    int early = ParseArgs("env", kEnvUsage, args, CommandOptions{{}, {}, 0, 0}, parsed);
    if (early >= 0) return early;
    std::vector<Answer> answers = Ask();
    if (parsed.json()) {
        nlohmann::ordered_json j;
        for (const Answer& a : answers) j[a.key] = a.utf8.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(a.utf8);
        Out(Dump(j));
    } else {
        std::string out;
        for (const Answer& a : answers) {
            std::string label = std::string(a.key) + ":";
            label.resize(label.size() < 22 ? 22 : label.size() + 1, ' ');
            out += label + (a.utf8.empty() ? "(none)" : Shown(a.utf8)) + "\n";
        }
        Out(out);
    }
    return kExitDone;
}

}  // namespace tolvar_cli
