// tolvar host [--json]: what the printer companion application learns about this machine.
#include <string>

#include <nlohmann/json.hpp>

#include "args.h"
#include "commands.h"
#include "console.h"
#include "tolvar/core/text_utils.h"
#include "tolvar/printer_vendor/printer_host.h"

namespace tolvar_cli {

namespace {

// Asks the library's host functions once, keeps the answers in one struct and prints them as JSON
// or as aligned text, so both forms show the same values. An empty string means the library gave
// no answer, and each renderer has its own wording for that. The exit code is settled after
// printing: a missing application folder or Windows version gives 1, yet the answers gathered so
// far are already on the output.
const char kHostUsage[] = "usage: tolvar host [--json]\n";

struct HostAnswers {
    std::string applicationFolder;
    std::string language;
    std::string country;
    std::string os;
    std::string version;
    std::string pcModel;
    std::string driverVersion;
    bool wifiConnected = false;
    std::string wifiSsid;
    bool installedByAccessoryCenter = false;
};

HostAnswers AskHost() {
    HostAnswers a;
    a.applicationFolder = Utf8(Tolvar::GetCurrentExePath());
    a.language = Utf8(Tolvar::GetCurrentUserLanguage());
    a.country = Tolvar::GetCountryCode();
    a.os = Tolvar::GetPCOS();
    a.version = Tolvar::GetPCVersion();
    // Family and version are joined by a space even when the firmware leaves them blank.
    a.pcModel = VxTolvar::TextUtils::TrimSP(Tolvar::GetPCModelName());
    a.driverVersion = Tolvar::GetKvoDriverVersion();
    // The name comes back through the out parameter and the return value says whether there is a
    // connection, so wifiSsid counts only when wifiConnected is true.
    std::wstring ssid;
    a.wifiConnected = Tolvar::GetConnectedWifiSsid(ssid);
    a.wifiSsid = Utf8(ssid);
    a.installedByAccessoryCenter = Tolvar::IsInstalledByAccessoryCenter();
    return a;
}

// Unknown answers are null in JSON rather than "".
ordered_json OrNull(const std::string& text) { return text.empty() ? ordered_json() : ordered_json(text); }

ordered_json ToJson(const HostAnswers& a) {
    nlohmann::ordered_json j;
    j["applicationFolder"] = OrNull(a.applicationFolder);
    j["language"] = a.language;
    j["country"] = a.country;
    j["os"] = OrNull(a.os);
    j["version"] = OrNull(a.version);
    j["pcModel"] = OrNull(a.pcModel);
    j["driverVersion"] = OrNull(a.driverVersion);
    j["wifiConnected"] = a.wifiConnected;
    j["wifiSsid"] = a.wifiConnected ? ordered_json(a.wifiSsid) : ordered_json();
    j["installedByAccessoryCenter"] = a.installedByAccessoryCenter;
    return j;
}

// Pads the label to 31 columns. The longest one, "Installed by accessory center:", has 30
// characters and so keeps one space before its value; a label of 31 or more would touch it.
std::string Line(const char* label, const std::string& value) {
    std::string text = label;
    text.resize(text.size() < 31 ? 31 : text.size(), ' ');
    return text + value + "\n";
}

std::string ToText(const HostAnswers& a) {
    std::string out;
    out += Line("Application folder:", a.applicationFolder.empty() ? "unknown" : Shown(a.applicationFolder));
    out += Line("Language:", a.language);
    out += Line("Country:", a.country);
    out += Line("OS:", a.os.empty() ? "unknown" : Shown(a.os));
    out += Line("Version:", a.version.empty() ? "unknown" : Shown(a.version));
    out += Line("PC model:", a.pcModel.empty() ? "unknown" : Shown(a.pcModel));
    out += Line("Driver version:", a.driverVersion.empty() ? "not installed" : Shown(a.driverVersion));
    out += Line("Wi-Fi:", a.wifiConnected ? "connected to \"" + Shown(a.wifiSsid) + "\"" : "not connected");
    out += Line("Installed by accessory center:", a.installedByAccessoryCenter ? "yes" : "no");
    return out;
}

}  // namespace

int RunHost(const Args& args) {
    ParsedArgs parsed;
    int early = ParseArgs("host", kHostUsage, args, CommandOptions{{}, {}, 0, 0}, parsed);
    if (early >= 0) return early;
    HostAnswers answers = AskHost();
    // Every Windows system has these two; without them the other answers cannot be trusted.
    std::string problem;
    if (answers.applicationFolder.empty()) problem = "the application folder could not be determined";
    else if (answers.version.empty()) problem = "the Windows version could not be read";
    if (!problem.empty()) {
        if (!parsed.json()) Out(ToText(answers));
        return Fail("host", parsed.json(), problem, nullptr, ToJson(answers));
    }
    Out(parsed.json() ? Dump(ToJson(answers)) : ToText(answers));
    return 0;
}

}  // namespace tolvar_cli
