#include "core/app_folder.h"

#include <windows.h>
#include <shlwapi.h>

#include <cstring>
#include <cwchar>

#include "core/module_file_name.h"
#include "core/text_convert.h"

namespace VxTolvar {

std::wstring FolderOf(std::wstring path) {
    if (path.empty()) return {};
    path.push_back(L'\0');
    PathRemoveFileSpecW(&path[0]);
    path.resize(wcslen(path.c_str()));
    return path;
}

std::string FolderOf(std::string path) {
    if (path.empty()) return {};
    path.push_back('\0');
    PathRemoveFileSpecA(&path[0]);
    path.resize(strlen(path.c_str()));
    return path;
}

std::wstring AppFolder() { return FolderOf(ModuleFileName<wchar_t>(GetModuleFileNameW)); }

std::string AppFolderAnsi() { return text_convert::ExactAnsi(AppFolder()); }

}  // namespace VxTolvar
