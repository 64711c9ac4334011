// Pieces of process launching reachable by the white-box tests: the desktop shell's token and the
// search for the programs an unquoted command line could name. (The rules on command texts
// themselves are portable: process/pure/command_rules.h.)
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "core/win_handles.h"

namespace VxTolvar {

// A primary token (TOKEN_ALL_ACCESS) duplicated from the process that owns the "Shell_TrayWnd"
// window of the calling thread's desktop; empty on failure, each failing step logged.
win::UniqueHandle DupExplorerToken();

namespace process_launch_detail {

// The files CreateProcess could take as the program of `commandLine` when it names none
// explicitly: for an unquoted line, each leading run of words (portable::LeadingWordRuns) that
// is an existing file (with ".exe" added when it has no extension, searched for as
// CreateProcess does). Empty for a line that starts with a quote, whose program is exact.
std::vector<std::wstring> ProgramCandidates(const std::wstring& commandLine);

}  // namespace process_launch_detail
}  // namespace VxTolvar
