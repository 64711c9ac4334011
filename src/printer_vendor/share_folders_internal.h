// The share folders' internal operations, reached by the white-box tests.
#pragma once

#include <string>

#include "tolvar/printer_vendor/share_folders.h"

namespace FileInfo {

// The data drive's letter (see GetVxSharePath); 0 when not even the system drive is known.
wchar_t GetAvailableSaveDriver();
// The brand's default folder on that drive, created when `create` is set (a failure is logged
// and the path returned all the same); "" when there is no drive.
std::wstring GetReceiveDefaultSavePath(VeltrixShareName name, bool create);
// The SID text of the user of the physical console's session; "" on failure.
std::wstring GetConsoleUserSidString();
// The stored path when it may be used, else the default (stored as "ReceivePath" under
// HKEY_USERS\`key` when not empty).
std::wstring CheckStoredReceivePath(const std::wstring& stored, VeltrixShareName name, bool create,
                                    const std::wstring& key);

}  // namespace FileInfo
