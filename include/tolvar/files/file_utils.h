// Everyday file work of the companion application: existence and sizes, version texts of
// executables, shortcuts, the profile folder, paths beside the executable, a recursive file
// listing, opening a file to everyone and reading UTF-16 text files. Narrow paths are ANSI.
#pragma once

#include <string>
#include <vector>

#include "tolvar/export.h"
#include "tolvar/files/file_primitives.h"

namespace VxTolvar {

class TOLVAR_API FileUtils {
public:
    // The attribute data can be read and the entry is not a folder / is a folder.
    static bool FileExists(const std::wstring& path);
    static bool FileExists(const std::string& path);
    static bool DirectoryExists(const std::wstring& path);
    static bool DirectoryExists(const std::string& path);
    // CreateDirectoryW with default security succeeded.
    static bool CreateDirectoryW(const std::wstring& path);

    // The file version of `path` as "major.minor.build.revision". An empty `path` means the
    // running executable, and `path` is then set to its full name. Failures are logged.
    static bool GetFileVersion(std::wstring& path, std::wstring& version);
    static bool GetCurrentFileVersion(std::wstring& version);

    // %USERPROFILE%; "" when it is missing or longer than 259 characters.
    static std::wstring GetUserProfilePath();

    // `full` = the running executable's folder joined with `relative` (PathAppend rules);
    // false when the result would reach 260 characters or a step fails (`full` untouched).
    static bool GetCurrentExeBasedFullFilePath(const std::string& relative, std::string& full);
    static bool GetCurrentExeBasedFullFilePath(const std::wstring& relative, std::wstring& full);

    // Writes a shell link at `shortcutPath` to `target` with `arguments`, the target's folder
    // as working folder and, when given, `iconPath` (index 0). Works on a thread in either COM
    // apartment. Failures leave no file and are not reported.
    static void CreateShortcut(std::wstring target, std::wstring arguments, std::wstring shortcutPath,
                               std::wstring iconPath);

    // Appends `folder` + "\" + name of every file below `folder`, in the file system's order;
    // folders whose name begins with "." are not entered, and links (entries that are reparse
    // points) are neither entered nor listed. `files` is not cleared.
    static void GetFolderAllFile(const std::wstring& folder, std::vector<std::wstring>& files);

    // Replaces the file's access list by one that grants everyone all access. Silent. The
    // entry itself is changed, never a link's target: an entry that is a link is left alone.
    static void SetFilePermissionToEveryone(const wchar_t* path);

    // The file begins with a UTF-16 byte-order mark (FF FE or FE FF).
    static bool IsFileUnicode(const std::string& path);
    // The text after the first two bytes as UTF-16 code units, (size - 2) / 2 of them (an odd
    // last byte is dropped, NULs are kept): little-endian, or big-endian when the file begins
    // with FE FF. "" for a file of 2 bytes or fewer or one that cannot be read.
    static std::wstring GetUnicodeString(const std::string& path);
};

// Size in bytes (64-bit) from the attribute data, or -1.
TOLVAR_API int64 FileSize(const std::wstring& path);
// As FileUtils::FileExists.
TOLVAR_API bool FileExists(const std::wstring& path);
TOLVAR_API bool FileExists(const std::string& path);
// CreateDirectoryW with default security succeeded.
TOLVAR_API bool CreateDir(const std::wstring& path);

}  // namespace VxTolvar
