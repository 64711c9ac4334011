// Argument parsing shared by the tolvar commands: every command takes --help (usage on stdout,
// exit 0, even beside --json) and --json; a valued option is given as "--option value" or
// "--option=value"; unknown options and missing values are usage errors (exit 2: usage on
// stderr, or with --json the one JSON document with its "error" on stdout). Arguments arrive
// as UTF-16 from the wide command line.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "commands.h"

namespace tolvar_cli {

// Exit codes of every command, listed by `tolvar help`.
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;  // refused or failed
constexpr int kExitUsage = 2;

struct CommandOptions {
    std::set<std::wstring> flags;    // e.g. L"--json", L"--all"
    std::set<std::wstring> valued;   // take the next argument, e.g. L"--class"
    size_t minPositional = 0;
    size_t maxPositional = static_cast<size_t>(-1);
};

struct ParsedArgs {
    std::vector<std::wstring> positional;
    std::set<std::wstring> flags;
    std::map<std::wstring, std::wstring> values;  // last one wins

    bool Has(const std::wstring& flag) const { return flags.count(flag) != 0; }
    bool json() const { return Has(L"--json"); }
    // The value of a valued option, or `fallback` when it was not given.
    std::wstring Value(const std::wstring& option, const std::wstring& fallback = L"") const;
    bool HasValue(const std::wstring& option) const { return values.count(option) != 0; }
};

// Parses `args` for the command `name` with `usage` text. Returns -1 when the command should
// go on, otherwise the exit code to return at once (0 after --help, 2 after a usage error,
// with the message and usage already printed). "--json" and "--help" are always accepted;
// "--" ends the options.
int ParseArgs(const char* name, const char* usage, const Args& args, const CommandOptions& accepted,
              ParsedArgs& parsed);

// Prints "tolvar NAME: MESSAGE" and the usage text on stderr (with --json on the command line:
// the JSON error document on stdout instead); returns kExitUsage.
int UsageError(const char* name, const char* usage, const std::string& message);

}  // namespace tolvar_cli
