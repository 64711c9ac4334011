// Links and swaps made the way an attacker would make them. Under Wine they are made from the
// Linux side (a shell started through Wine, which runs Unix programs), since Wine cannot make
// a link itself; on Windows with symbolic links (developer mode or elevation needed).
#pragma once

#include <string>

namespace files_test {

// Why links cannot be made here; "" when they can.
std::string LinksUnavailable();

// Makes `link` a symbolic link to `target` (a folder when `folder`); true when it shows up.
bool MakeLink(const std::wstring& link, const std::wstring& target, bool folder);

// Renames `path` to `movedTo` and puts a folder link to `target` in its place, in one step
// of the other side (between two calls of the walk under test).
bool SwapForFolderLink(const std::wstring& path, const std::wstring& movedTo, const std::wstring& target);

}  // namespace files_test
