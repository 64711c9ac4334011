#include "process/pure/command_rules.h"

namespace VxTolvar {
namespace portable {

bool IsRefusedCommandText(const std::string& command) {
    // The ten characters of the interpreter's syntax, and more of the same kind: '>' redirects
    // output into any file, a line break ends the command early or (inside a block) starts
    // another one, and a NUL would cut the text short of what was checked.
    // The array's terminating NUL is one of the characters searched for.
    static constexpr char kRefused[] = "%<|^&,;()!>\r\n";
    return command.find_first_of(kRefused, 0, sizeof kRefused) != std::string::npos;
}

std::vector<std::wstring> LeadingWordRuns(const std::wstring& commandLine, std::size_t longest) {
    std::vector<std::wstring> runs;
    if (commandLine.empty() || commandLine[0] == L'"') return runs;
    const std::size_t last = commandLine.size() < longest ? commandLine.size() : longest;
    for (std::size_t end = 1; end <= last; ++end) {
        if (end == commandLine.size() || commandLine[end] == L' ' || commandLine[end] == L'\t')
            runs.push_back(commandLine.substr(0, end));
    }
    return runs;
}

}  // namespace portable
}  // namespace VxTolvar
