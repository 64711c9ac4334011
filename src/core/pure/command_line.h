// Splitting a command line into its arguments, the way the Windows run-time builds argv.
// Portable: no Windows header.
#pragma once

#include <string>
#include <vector>

namespace VxTolvar {
namespace portable {

// The rules of the Windows run-time (argv), used by TextUtils::ParseCmdline. White space
// (space, tab, CR, LF) separates arguments outside quotes; the text ends at its first NUL.
// Inside an argument a double quote switches quoting on and off and is dropped; "" inside
// quotes gives one literal quote. 2n backslashes before a quote give n backslashes and the
// quote keeps its meaning; 2n+1 give n and a literal quote; backslashes not before a quote are
// literal. A pair of quotes with nothing between them is an empty argument.
std::vector<std::wstring> SplitCommandLine(const std::wstring& line);

// The rules of ParamCount/ParamStr, which callers of those two rely on; the program name is
// the first word. Characters of code 32 or less separate words outside quotes; before a word,
// pairs of double quotes are skipped with the white space around them. Inside a word a double
// quote switches quoting on and off and is never part of the word; a backslash is an ordinary
// character, so "C:\dir\" is the word C:\dir\. The text ends at its first NUL. Only
// non-empty words are returned (a word can be empty only at the very end: an unclosed quote).
std::vector<std::wstring> SplitProcessArguments(const std::wstring& line);

}  // namespace portable
}  // namespace VxTolvar
