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
nlohmann::json OrNull(const std::string& text) { return text.empty() ? nlohmann::json() : nlohmann::json(text); }

std::string ToJson(const HostAnswers& a) {
    nlohmann::ordered_json j;
    j["applicationFolder"] = OrNull(a.applicationFolder);
    j["language"] = a.language;
    j["country"] = a.country;
    j["os"] = OrNull(a.os);
    j["version"] = OrNull(a.version);
    j["pcModel"] = OrNull(a.pcModel);
    j["driverVersion"] = OrNull(a.driverVersion);
    j["wifiConnected"] = a.wifiConnected;
    // Null here means not connected; a connected network with an empty name still gives "".
    j["wifiSsid"] = a.wifiConnected ? nlohmann::json(a.wifiSsid) : nlohmann::json();
    j["installedByAccessoryCenter"] = a.installedByAccessoryCenter;
    // Registry texts may hold anything: never let one stop the output.
    return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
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
    out += Line("Application folder:", a.applicationFolder.empty() ? "unknown" : a.applicationFolder);
    out += Line("Language:", a.language);
    out += Line("Country:", a.country);
    out += Line("OS:", a.os.empty() ? "unknown" : a.os);
    out += Line("Version:", a.version.empty() ? "unknown" : a.version);
    out += Line("PC model:", a.pcModel.empty() ? "unknown" : a.pcModel);
    out += Line("Driver version:", a.driverVersion.empty() ? "not installed" : a.driverVersion);
    out += Line("Wi-Fi:", a.wifiConnected ? "connected to \"" + a.wifiSsid + "\"" : "not connected");
    out += Line("Installed by accessory center:", a.installedByAccessoryCenter ? "yes" : "no");
    return out;
}

}  // namespace

int RunHost(const Args& args) {
    ParsedArgs parsed;
    // A negative result means carry on; zero or more is the exit code to return at once.
    int early = ParseArgs("host", kHostUsage, args, CommandOptions{{}, {}, 0, 0}, parsed);
    if (early >= 0) return early;
    HostAnswers answers = AskHost();
    Out(parsed.json() ? ToJson(answers) : ToText(answers));
    // Every Windows system has these two; without them the other answers cannot be trusted.
    if (answers.applicationFolder.empty()) {
        Err("tolvar host: the application folder could not be determined\n");
        return 1;
    }
    if (answers.version.empty()) {
        Err("tolvar host: the Windows version could not be read\n");
        return 1;
    }
    return 0;
}

}  // namespace tolvar_cli
