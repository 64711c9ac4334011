/*
 * Sorts a command's arguments into flags, option values and positionals in one pass from left to
 * right. The first --help or faulty option therefore decides the result, and later arguments are
 * not looked at.
 */
#include "args.h"

#include "console.h"

namespace tolvar_cli {

std::wstring ParsedArgs::Value(const std::wstring& option, const std::wstring& fallback) const {
    auto it = values.find(option);
    return it == values.end() ? fallback : it->second;
}

int UsageError(const char* name, const char* usage, const std::string& message) {
    Err(std::string("tolvar ") + name + ": " + message + "\n" + usage);
    return kExitUsage;
}

int ParseArgs(const char* name, const char* usage, const Args& args, const CommandOptions& accepted,
              ParsedArgs& parsed) {
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::wstring& arg = args[i];
        if (!optionsEnded && arg == L"--") {
            optionsEnded = true;
        } else if (!optionsEnded && (arg == L"--help" || arg == L"-h")) {
            Out(usage);
            return kExitDone;
        } else if (!optionsEnded && (arg == L"--json" || accepted.flags.count(arg))) {
            parsed.flags.insert(arg);
        } else if (!optionsEnded && accepted.valued.count(arg)) {
            if (i + 1 >= args.size()) return UsageError(name, usage, Utf8(arg) + " needs a value");
            // The next argument is taken whatever it looks like: `--prefix --all` stores "--all"
            // as the prefix and sets no flag.
            parsed.values[arg] = args[++i];
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == L'-') {
            // A lone "-" fails the size test and counts as positional, as does "-x" after "--".
            return UsageError(name, usage, "unknown option '" + Utf8(arg) + "'");
        } else {
            parsed.positional.push_back(arg);
        }
    }
    // Counted only after the loop, so --help works without the required arguments.
    if (parsed.positional.size() < accepted.minPositional) return UsageError(name, usage, "missing arguments");
    if (parsed.positional.size() > accepted.maxPositional) return UsageError(name, usage, "too many arguments");
    return -1;
}

}  // namespace tolvar_cli
