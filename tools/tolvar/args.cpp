#include "args.h"

#include "console.h"

namespace tolvar_cli {

std::wstring ParsedArgs::Value(const std::wstring& option, const std::wstring& fallback) const {
    auto it = values.find(option);
    return it == values.end() ? fallback : it->second;
}

namespace {
bool jsonRequested = false;  // --json is on the command line (a usage error still answers in JSON)
}  // namespace

int UsageError(const char* name, const char* usage, const std::string& message) {
    if (jsonRequested) return Fail(name, true, message, nullptr, ordered_json::object(), kExitUsage);
    Err(std::string("tolvar ") + name + ": " + message + "\n" + usage);
    return kExitUsage;
}

int ParseArgs(const char* name, const char* usage, const Args& args, const CommandOptions& accepted,
              ParsedArgs& parsed) {
    for (const std::wstring& arg : args) {
        if (arg == L"--") break;
        if (arg == L"--json") jsonRequested = true;
    }
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::wstring arg = args[i];
        // "--option=value" is "--option value" in one argument.
        const size_t equals = arg.find(L'=');
        if (!optionsEnded && arg.rfind(L"--", 0) == 0 && equals != std::wstring::npos) {
            const std::wstring option = arg.substr(0, equals);
            if (!accepted.valued.count(option)) {
                if (option == L"--json" || option == L"--help" || accepted.flags.count(option))
                    return UsageError(name, usage, Shown(option) + " takes no value");
                return UsageError(name, usage, "unknown option '" + Shown(option) + "'");
            }
            parsed.values[option] = arg.substr(equals + 1);
            continue;
        }
        if (!optionsEnded && arg == L"--") {
            optionsEnded = true;
        } else if (!optionsEnded && (arg == L"--help" || arg == L"-h")) {
            Out(usage);
            return kExitDone;
        } else if (!optionsEnded && (arg == L"--json" || accepted.flags.count(arg))) {
            parsed.flags.insert(arg);
        } else if (!optionsEnded && accepted.valued.count(arg)) {
            if (i + 1 >= args.size()) return UsageError(name, usage, Utf8(arg) + " needs a value");
            parsed.values[arg] = args[++i];
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == L'-') {
            return UsageError(name, usage, "unknown option '" + Shown(arg) + "'");
        } else {
            parsed.positional.push_back(arg);
        }
    }
    if (parsed.positional.size() < accepted.minPositional) return UsageError(name, usage, "missing arguments");
    if (parsed.positional.size() > accepted.maxPositional) return UsageError(name, usage, "too many arguments");
    return -1;
}

}  // namespace tolvar_cli
