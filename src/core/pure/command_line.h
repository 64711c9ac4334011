// Splitting a command line into its arguments, the way the Windows run-time builds argv.
// Portable: no Windows header.
#pragma once

#include <string>
#include <vector>

namespace VxTolvar {
namespace portable {

// Which rules the first word follows.
enum class FirstWord {
    Argument,     // like every other argument
    ProgramName,  // as the run-time reads argv[0]: quotes group and vanish, backslashes are literal
};

// White space (space, tab, CR, LF) separates arguments outside quotes; the text ends at its
// first NUL. Inside an argument a double quote switches quoting on and off and is dropped;
// "" inside quotes gives one literal quote. 2n backslashes before a quote give n backslashes
// and the quote keeps its meaning; 2n+1 give n and a literal quote; backslashes not before a
// quote are literal. A pair of quotes with nothing between them is an empty argument.
std::vector<std::wstring> SplitCommandLine(const std::wstring& line, FirstWord first = FirstWord::Argument);

}  // namespace portable
}  // namespace VxTolvar
