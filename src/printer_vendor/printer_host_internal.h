// Pieces of the printer-host queries shared with the vendor loader and reached by the tests.
#pragma once

#include <windows.h>

#include <string>

#include "core/app_folder.h"
#include "core/module_file_name.h"
#include "core/text_convert.h"

namespace VxTolvar {
namespace host_detail {

constexpr DWORD kPathChars = MAX_PATH;       // the fixed buffers of the host queries
// The growing module-name reader, as the vendor loader and the tests reach it here.
using ::VxTolvar::kLongestModulePath;
using ::VxTolvar::ModuleFileName;

// The application-folder pieces live in core; these names stay for the callers that know them here.
using ::VxTolvar::FolderOf;
using ::VxTolvar::text_convert::ExactAnsi;

// The language (LocaleName, else "en-US") and the country (Geo\Name in UTF-8, else "US") of the
// user whose hive is HKEY_USERS\<sid>; the host queries ask them for the console user.
std::wstring UserLanguage(const std::wstring& sid);
std::string UserCountry(const std::wstring& sid);

}  // namespace host_detail
}  // namespace VxTolvar
