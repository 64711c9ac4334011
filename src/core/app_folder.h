// The application folder: the folder of the running process's main executable (not of this
// library), where configuration files, vendor libraries and the driver files are found. Every
// subsystem that needs it asks here.
#pragma once

#include <string>

namespace VxTolvar {

// The folder part of a file name, as PathRemoveFileSpec leaves it ("" for "").
std::wstring FolderOf(std::wstring path);
std::string FolderOf(std::string path);

// The application folder without a trailing separator, "" on failure. A path longer than 260
// characters is read whole: cut short, it would name another folder.
std::wstring AppFolder();
// The same in the ANSI code page, exactly (text_convert::ExactAnsi); "" when some character of
// the path has no ANSI form.
std::string AppFolderAnsi();

}  // namespace VxTolvar
