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

// The longest run looked up as a program: the search answers into a MAX_PATH buffer, and the
// full path of a longer name does not fit it.
constexpr std::size_t kLongestProgramRun = 259;

// The texts CreateProcess tries, shortest first, as the program of an unquoted command line
// that names none apart: every leading run of words, cut before each space or tab (and the
// whole line), up to `longest` characters. Empty for an empty line and for one that starts
// with a quote, whose program is exact. The bound keeps a long line (32767 characters, mostly
// spaces) from costing a copy of itself per space.
std::vector<std::wstring> LeadingWordRuns(const std::wstring& commandLine,
                                          std::size_t longest = kLongestProgramRun);

}  // namespace portable
}  // namespace VxTolvar
