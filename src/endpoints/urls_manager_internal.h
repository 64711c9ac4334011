// Test seam of the URL opener: the call that starts a program. Tests replace it to see exactly
// what would be started (under Wine the shell opens nothing for a URL) and to make it fail.
#pragma once

#include <windows.h>
#include <shellapi.h>

namespace VxTolvar {
namespace urls_detail {

using ShellExecuteFn = BOOL(WINAPI*)(SHELLEXECUTEINFOW*);

// ShellExecuteExW unless a test has put another function here.
ShellExecuteFn& ShellExecuteHook();

// "<Windows folder>\explorer.exe", or "" when the Windows folder cannot be read.
std::wstring ShellProgram();

}  // namespace urls_detail
}  // namespace VxTolvar
