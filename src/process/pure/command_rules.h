// Rules on the command texts of process launching. Portable: no Windows header.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace VxTolvar {
namespace portable {

// True when ExecuteCommand must refuse `command`: one of the characters the command
// interpreter treats as syntax (% < > | ^ & , ; ( ) !), a line break, or an embedded NUL.
bool IsRefusedCommandText(const std::string& command);

// The longest line the command interpreter takes (its own path and switches included);
// a longer one is refused before anything starts.
constexpr std::size_t kInterpreterLineLimit = 8191;
inline bool FitsInterpreterLine(std::size_t length) { return length <= kInterpreterLineLimit; }

// The texts CreateProcess tries, shortest first, as the program of an unquoted command line
// that names none apart: every leading run of words, cut before each space or tab (and the
// whole line). Empty for an empty line and for one that starts with a quote, whose program
// is exact.
std::vector<std::wstring> LeadingWordRuns(const std::wstring& commandLine);

}  // namespace portable
}  // namespace VxTolvar
