#include "tolvar/printer_vendor/share_folders.h"

#include <windows.h>
#ifndef SECURITY_WIN32
#define SECURITY_WIN32
#endif
#include <sddl.h>
#include <security.h>
#include <shlwapi.h>
#include <wtsapi32.h>

#include <vector>

#include "core/log.h"
#include "core/win_handles.h"
#include "files/pure/file_rules.h"
#include "printer_vendor/share_folders_internal.h"
#include "process/console_user.h"
#include "tolvar/files/file_info.h"
#include "tolvar/registry/registry_utils.h"

namespace FileInfo {

using VxTolvar::Guarded;
using VxTolvar::LogError;
using VxTolvar::LogInfo;
using VxTolvar::RegistryUtils;
namespace portable = VxTolvar::portable;
namespace win = VxTolvar::win;
constexpr DWORD kPathChars = MAX_PATH;

namespace {

const wchar_t kTandelKey[] = L"\\SOFTWARE\\Veltrix\\Hubrix\\Tandel";
const wchar_t kReceivePath[] = L"ReceivePath";
const wchar_t kDfsKey[] = L"Drive\\shellex\\ContextMenuHandlers\\DFSDriveMenu";
const wchar_t kDfsValue[] = L"DfsDriveName";
const char kCreateError[] = "vxshare: CreateRecursiveDirectory() error ";

bool SecondBrand(VeltrixShareName name) { return name == OrvelMivraLink; }

const wchar_t* DefaultShareFolder(VeltrixShareName name) {
    return SecondBrand(name) ? L"C:\\ORVEL Mivra-link" : L"C:\\Veltrix Share";
}

bool IsAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// "X:\..." (or "X:/..."): a drive-relative text ("C:", "C:Share") names a folder below that
// drive's current directory, and a relative one below the process's, which is no folder the
// user chose.
bool IsFullDrivePath(const std::wstring& path) {
    return path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
}

std::wstring GetVxShareSubPath(VeltrixShareName name, const std::wstring& subfolder, bool create) {
    static const char kOperation[] = "FileInfo::`anonymous-namespace'::GetVxShareSubPath";
    return Guarded(kOperation, std::wstring(), [&] {
        const std::wstring base = GetGlobalVxSharePath(name, false);
        if (base.empty()) return std::wstring();
        const std::wstring path = PathIsRootW(base.c_str()) ? base + subfolder : base + L"\\" + subfolder;
        if (create && CreateRecursiveDirectory(path) != 1) {
            LogInfo(kOperation, kCreateError);
            return std::wstring();
        }
        return path;
    });
}

}  // namespace

wchar_t GetAvailableSaveDriver() {
    wchar_t system[kPathChars] = {};
    const UINT systemLength = GetSystemDirectoryW(system, kPathChars);
    const wchar_t systemLetter = systemLength > 0 && systemLength < kPathChars ? system[0] : 0;
    return Guarded("FileInfo::GetAvailableSaveDriver", systemLetter, [&] {
        const DWORD needed = GetLogicalDriveStringsW(0, nullptr);
        if (needed < 1) return systemLetter;
        std::wstring dfsName;
        RegistryUtils::GetValue(HKEY_CLASSES_ROOT, kDfsKey, kDfsValue, dfsName, KEY_READ);
        std::wstring buffer(needed, L'\0');
        DWORD got = GetLogicalDriveStringsW(needed, &buffer[0]);
        // A drive added between the two calls makes the second ask for more: use what fits.
        buffer.resize(got == 0 || got > needed ? 0 : got);
        return portable::ChooseSaveDrive(
            systemLetter, portable::SplitDriveStrings(buffer), dfsName,
            [](const std::wstring& root) { return GetDriveTypeW(root.c_str()) == DRIVE_FIXED; },
            [](const std::wstring&) {
                LogError("FileInfo::GetAvailableSaveDriver", "Distribute File Driver Can Not Be DefaultDriver");
            });
    });
}

bool GetVxSharePath(std::wstring& path, VeltrixShareName name) {
    return Guarded("FileInfo::GetVxSharePath", false, [&] {
        const wchar_t letter = GetAvailableSaveDriver();
        if (letter == 0) return false;
        std::wstring folder = DefaultShareFolder(name);
        folder[0] = letter;
        path = folder;
        return true;
    });
}

std::wstring GetReceiveDefaultSavePath(VeltrixShareName name, bool create) {
    static const char kOperation[] = "FileInfo::GetReceiveDefaultSavePath";
    return Guarded(kOperation, std::wstring(), [&] {
        std::wstring path;
        if (!GetVxSharePath(path, name)) {
            LogError(kOperation, "FileInfo::GetReceiveDefaultSavePath", " GetVxSharePath failed");
            return std::wstring();
        }
        if (create && CreateRecursiveDirectory(path) != 1) LogError(kOperation, "create directory failed");
        return path;
    });
}

std::wstring GetConsoleUserSidString() {
    return Guarded("FileInfo::GetConsoleUserSidString", std::wstring(), [] { return VxTolvar::ConsoleSessionUserSid(); });
}

std::wstring CheckStoredReceivePath(const std::wstring& stored, VeltrixShareName name, bool create,
                                    const std::wstring& key) {
    return Guarded("FileInfo::CheckStoredReceivePath", std::wstring(), [&] {
        // Checked in UTF-16: an ANSI form turns characters outside the code page into "?", and a
        // folder that exists would read as missing.
        const DWORD attributes = GetFileAttributesW(stored.c_str());
        const bool accepted = IsFullDrivePath(stored) &&
                              (attributes == INVALID_FILE_ATTRIBUTES
                                   ? GetDriveTypeW(stored.substr(0, 3).c_str()) == DRIVE_FIXED
                                   : !stored.empty() && IsAsciiLetter(stored[0]));
        if (accepted) return stored;
        const std::wstring fallback = GetReceiveDefaultSavePath(name, create);
        if (!fallback.empty()) RegistryUtils::SetValue(HKEY_USERS, key, kReceivePath, fallback, KEY_ALL_ACCESS);
        return fallback;
    });
}

std::wstring GetGlobalVxSharePath(VeltrixShareName name, bool create) {
    static const char kOperation[] = "FileInfo::GetGlobalVxSharePath";
    return Guarded(kOperation, std::wstring(), [&] {
        // Without the user's SID the key would resolve to HKEY_USERS\SOFTWARE\...: no hive of
        // anyone's, so the registry is left alone and the default is used.
        const std::wstring sid = GetConsoleUserSidString();
        const std::wstring key = sid + kTandelKey;
        std::wstring stored;
        bool read = false;
        if (!sid.empty()) {
            RegistryUtils reader(KEY_READ);
            read = reader.OpenKeyReadOnly(HKEY_USERS, key) && reader.ReadString(kReceivePath, stored);
        }
        std::wstring candidate;
        const DWORD attributes = read && !stored.empty() ? GetFileAttributesW(stored.c_str()) : 0;
        if (read && !stored.empty() &&
            (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))) {
            candidate = CheckStoredReceivePath(stored, name, create, key);
        } else {
            candidate = GetReceiveDefaultSavePath(name, create);
            if (!candidate.empty()) {
                if (!sid.empty()) {
                    RegistryUtils writer;
                    writer.SetRootKey(HKEY_USERS);
                    if (writer.OpenKey(key, true)) writer.WriteString(kReceivePath, candidate);
                }
                LogInfo(kOperation, "vxshare: GetReceiveSavePath() : get current path failed");
            }
        }
        if (candidate.empty()) return std::wstring();
        if (!create) return candidate;
        if (CreateRecursiveDirectory(candidate) != 1) {
            LogInfo(kOperation, kCreateError);
            return std::wstring();
        }
        return candidate;
    });
}

std::wstring GetVxShareBackupPath(VeltrixShareName name, bool create) { return GetVxShareSubPath(name, L"Backup", create); }
std::wstring GetVxShareDocumentPath(VeltrixShareName name, bool create) {
    return GetVxShareSubPath(name, L"Document", create);
}
std::wstring GetVxShareScreenShotPath(VeltrixShareName name, bool create) {
    return GetVxShareSubPath(name, L"Screenshot", create);
}
std::wstring GetVxMirrorPath(VeltrixShareName name, bool create) { return GetVxShareSubPath(name, L"VxMirror", create); }
std::wstring GetVxShareRecvFilePath(VeltrixShareName name, bool create) {
    return GetVxShareSubPath(name, L"Veltrix Share", create);
}
std::wstring GetReceiveSavePath(VeltrixShareName name, bool create) {
    return GetVxShareSubPath(name, SecondBrand(name) ? L"Mivra-link" : L"Quipo", create);
}

}  // namespace FileInfo
