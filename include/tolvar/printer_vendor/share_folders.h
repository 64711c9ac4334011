// The share folders of the maker's sharing features: files that reach the PC from a phone or
// tablet land in "Veltrix Share" (main brand) or "ORVEL Mivra-link" (second brand) with fixed
// subfolders. The folder the user chose is kept as "ReceivePath" under the console user's
// registry hive (HKEY_USERS\<SID>\SOFTWARE\Veltrix\Hubrix\Tandel); without a usable one the
// default folder on a local data drive is used and stored there. Paths are UTF-16. Failures
// give "" or false with the log lines of the operations; nothing throws.
#pragma once

#include <string>

#include "tolvar/export.h"

namespace FileInfo {

// 1 selects the second brand; every other value, normally 0, the main brand.
enum VeltrixShareName : int {
    VeltrixShare = 0,
    OrvelMivraLink = 1,
};

// The brand's default share folder ("C:\Veltrix Share", "C:\ORVEL Mivra-link") on the data
// drive: the first fixed drive other than the system drive that is not the distributed file
// system's drive, else the system drive. False (and `path` untouched) when no drive is known.
TOLVAR_API bool GetVxSharePath(std::wstring& path, VeltrixShareName name);

// The share folder in effect: the stored "ReceivePath" when it can be used (a full path with
// a drive letter, "X:\...", that is an existing folder or a missing one on a fixed drive),
// else the default, which is then stored. With
// `create` the folder is created, and "" is returned when that fails.
TOLVAR_API std::wstring GetGlobalVxSharePath(VeltrixShareName name, bool create);

// The share folder in effect joined with a subfolder ("Backup", "Document", "Screenshot",
// "VxMirror", "Veltrix Share", and the brand's receive folder "Quipo" or "Mivra-link"); a
// drive root as share folder takes the subfolder directly. With `create` the subfolder is
// created, and "" is returned when that fails.
TOLVAR_API std::wstring GetVxShareBackupPath(VeltrixShareName name, bool create);
TOLVAR_API std::wstring GetVxShareDocumentPath(VeltrixShareName name, bool create);
TOLVAR_API std::wstring GetVxShareScreenShotPath(VeltrixShareName name, bool create);
TOLVAR_API std::wstring GetVxMirrorPath(VeltrixShareName name, bool create);
TOLVAR_API std::wstring GetVxShareRecvFilePath(VeltrixShareName name, bool create);
TOLVAR_API std::wstring GetReceiveSavePath(VeltrixShareName name, bool create);

}  // namespace FileInfo
