// tolvar urls [--json]   the six service URLs of the installation, from
//                        config\local_config\local_environment.xml under the program's folder
// tolvar open URL [--json]   opens a web address in the maker's browser or through the shell;
//                            anything but an http or https address is refused (exit code 1)
//
// JSON keys, in this order:
//   urls: file, loaded, loadCode (null when loaded), urls {VotaHostUrl, TERMS, PRIVACY, Faq,
//         Cards, SelfInfoList}
//   open: url, opened, program ("VeltrixBrowser" or "shell"), log (the library's error lines)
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
#include "vxlogger/vxlogger.h"

namespace tolvar_cli {

namespace {

using nlohmann::ordered_json;

const char kUrlsUsage[] = "usage: tolvar urls [--json]\n";
const char kOpenUsage[] =
    "usage: tolvar open URL [--json]\n"
    "  URL: an absolute http:// or https:// address; anything else is refused (exit code 1)\n";
const char kLoadFailed[] = "failed to load local_environment.xml, error=";

std::string Dump(const ordered_json& value) {
    return value.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

// The library's error lines while it lives.
class ErrorLines {
public:
    ErrorLines() { VxLogger::GetInstance()->SetSink(&ErrorLines::OnLine, this); }
    ~ErrorLines() { VxLogger::GetInstance()->SetSink(nullptr, nullptr); }
    ErrorLines(const ErrorLines&) = delete;
    ErrorLines& operator=(const ErrorLines&) = delete;
    const std::vector<std::string>& lines() const { return lines_; }

private:
    static void OnLine(void* context, LOG_MESSAGE_LEVEL level, const wchar_t* line) {
        if (level >= LOG_LEVEL_ERROR && line) static_cast<ErrorLines*>(context)->lines_.push_back(Utf8(line));
    }
    std::vector<std::string> lines_;
};

}  // namespace

int RunUrls(const Args& args) {
    ParsedArgs parsed;
    int early = ParseArgs("urls", kUrlsUsage, args, CommandOptions{{}, {}, 0, 0}, parsed);
    if (early >= 0) return early;

    // The load code is only in the library's log line: it is read from there.
    int loadCode = 0;
    VxTolvar::LocalEnvironment* env = nullptr;
    {
        ErrorLines log;
        env = &VxTolvar::LocalEnvironment::GetInstance();
        for (const std::string& line : log.lines()) {
            if (line.rfind(kLoadFailed, 0) == 0) loadCode = std::atoi(line.c_str() + sizeof kLoadFailed - 1);
        }
    }
    const std::string file = Utf8(Tolvar::GetCurrentExePath() + L"\\config\\local_config\\local_environment.xml");
    const std::vector<std::pair<const char*, std::string>> urls = {
        {"VotaHostUrl", env->GetVotaHostUrl()}, {"TERMS", env->GetTermsUrl()},
        {"PRIVACY", env->GetPrivacyUrl()},      {"Faq", env->GetFaqUrl()},
        {"Cards", env->GetCardsUrl()},          {"SelfInfoList", env->GetSelfInfoListUrl()},
    };
    const bool loaded = loadCode == 0;

    if (parsed.json()) {
        ordered_json out;
        out["file"] = file;
        out["loaded"] = loaded;
        out["loadCode"] = loaded ? ordered_json() : ordered_json(loadCode);
        out["urls"] = ordered_json::object();
        for (const auto& url : urls) out["urls"][url.first] = url.second;
        Out(Dump(out));
    } else if (loaded) {
        std::string text = "Service URLs from " + file + ":\n";
        for (const auto& url : urls) {
            std::string name = url.first;
            name.resize(14, ' ');
            text += "  " + name + (url.second.empty() ? "(none)" : url.second) + "\n";
        }
        Out(text);
    }
    if (!loaded) {
        Err("tolvar urls: " + file + " could not be loaded (error " + std::to_string(loadCode) +
            (loadCode == 3 ? ": no such file" : "") + ")\n");
        return kExitFailed;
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
        ErrorLines log;
        opened = manager.OpenUrl(url);
        lines = log.lines();
    }
    const char* program = browser ? "VeltrixBrowser" : "shell";

    if (parsed.json()) {
        ordered_json out;
        out["url"] = Utf8(url);
        out["opened"] = opened;
        out["program"] = program;
        out["log"] = lines;
        Out(Dump(out));
    } else if (opened) {
        Out("opened " + Utf8(url) + (browser ? " in VeltrixBrowser\n" : " through the Windows shell\n"));
    }
    if (!opened) {
        std::string text;
        for (const std::string& line : lines) text += "tolvar open: " + line + "\n";
        Err(text.empty() ? "tolvar open: the address could not be opened\n" : text);
        return kExitFailed;
    }
    return kExitDone;
}

}  // namespace tolvar_cli
