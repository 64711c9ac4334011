// tolvar urls [--json]   the six service URLs of the installation, from
//                        config\local_config\local_environment.xml under the program's folder
// tolvar open URL [--json]   opens a web address in the maker's browser or through the shell;
//                            anything but an http or https address is refused (exit code 1)
//
// JSON keys, in this order:
//   urls: file, loaded, loadCode (null when loaded), urls {votaHostUrl, terms, privacy, faq,
//         cards, selfInfoList} (the file's elements VotaHostUrl, TERMS, PRIVACY, Faq, Cards,
//         SelfInfoList), error when not loaded
//   open: url, opened, program ("VeltrixBrowser" or "shell"), log (the library's error lines),
//         error when not opened
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "args.h"
#include "commands.h"
#include "console.h"
#include "tolvar/endpoints/local_environment.h"
#include "tolvar/endpoints/urls_manager.h"
#include "tolvar/printer_vendor/printer_host.h"
#include "library_log.h"

namespace tolvar_cli {

namespace {

using nlohmann::ordered_json;

const char kUrlsUsage[] = "usage: tolvar urls [--json]\n";
const char kOpenUsage[] =
    "usage: tolvar open URL [--json]\n"
    "  URL: an absolute http:// or https:// address; anything else is refused (exit code 1)\n";
const char kLoadFailed[] = "failed to load local_environment.xml, error=";

}  // namespace

int RunUrls(const Args& args) {
    ParsedArgs parsed;
    int early = ParseArgs("urls", kUrlsUsage, args, CommandOptions{{}, {}, 0, 0}, parsed);
    if (early >= 0) return early;

    // The load code is only in the library's log line: it is read from there.
    int loadCode = 0;
    VxTolvar::LocalEnvironment* env = nullptr;
    {
        LibraryLog log;
        env = &VxTolvar::LocalEnvironment::GetInstance();
        for (const std::string& line : log.Errors()) {
            if (line.rfind(kLoadFailed, 0) == 0) loadCode = std::atoi(line.c_str() + sizeof kLoadFailed - 1);
        }
    }
    const std::string file = Utf8(Tolvar::GetCurrentExePath() + L"\\config\\local_config\\local_environment.xml");
    struct Url {
        const char* key;      // JSON
        const char* element;  // the file's element, shown in the text
        std::string value;
    };
    const std::vector<Url> urls = {
        {"votaHostUrl", "VotaHostUrl", env->GetVotaHostUrl()}, {"terms", "TERMS", env->GetTermsUrl()},
        {"privacy", "PRIVACY", env->GetPrivacyUrl()},          {"faq", "Faq", env->GetFaqUrl()},
        {"cards", "Cards", env->GetCardsUrl()},                {"selfInfoList", "SelfInfoList", env->GetSelfInfoListUrl()},
    };
    const bool loaded = loadCode == 0;

    ordered_json out;
    out["file"] = file;
    out["loaded"] = loaded;
    out["loadCode"] = loaded ? ordered_json() : ordered_json(loadCode);
    out["urls"] = ordered_json::object();
    for (const Url& url : urls) out["urls"][url.key] = url.value;
    if (!loaded) {
        // The load codes of the XML wrapper: 3 no such file, others a file that does not parse.
        const std::string why = loadCode == 3 ? "no such file" : "not a readable XML file";
        return Fail("urls", parsed.json(),
                    Shown(file) + " could not be loaded: " + why + " (error " + std::to_string(loadCode) + ")",
                    loadCode, out);
    }
    if (parsed.json()) {
        Out(Dump(out));
    } else {
        std::string text = "Service URLs from " + Shown(file) + ":\n";
        for (const Url& url : urls) {
            std::string name = url.element;
            name.resize(14, ' ');
            text += "  " + name + (url.value.empty() ? "(none)" : Shown(url.value)) + "\n";
        }
        Out(text);
    }
    return kExitDone;
}

int RunOpen(const Args& args) {
    ParsedArgs parsed;
    int early = ParseArgs("open", kOpenUsage, args, CommandOptions{{}, {}, 1, 1}, parsed);
    if (early >= 0) return early;
    const std::wstring& url = parsed.positional[0];

    VxTolvar::UrlsManager& manager = VxTolvar::UrlsManager::Instance();
    long error = 0;
    const bool browser = manager.IsVeltrixBrowserInstalled(error);
    bool opened = false;
    std::vector<std::string> lines;
    {
        LibraryLog log;
        opened = manager.OpenUrl(url);
        lines = log.Errors();
    }
    const char* program = browser ? "VeltrixBrowser" : "shell";

    ordered_json out;
    out["url"] = Utf8(url);
    out["opened"] = opened;
    out["program"] = program;
    out["log"] = lines;
    if (!opened) {
        std::string why = "the address could not be opened";
        for (const std::string& line : lines) {
            if (line == "not an http or https address, refused") {
                why = "not an http or https address, refused (only web addresses are opened)";
            } else if (line.rfind("load veltrix browser error:", 0) == 0) {
                why = "the browser could not be started";
            }
        }
        return Fail("open", parsed.json(), Shown(url) + ": " + why, nullptr, out);
    }
    if (parsed.json()) {
        Out(Dump(out));
    } else {
        Out("opened " + Shown(url) + (browser ? " in VeltrixBrowser\n" : " through the Windows shell\n"));
    }
    return kExitDone;
}

}  // namespace tolvar_cli
