// Small questions about files and paths for the printer companion application: version
// resources and version texts, sizes and modification times, copying a file into a folder
// tree, joining, normalising and splitting paths, folder chains, and the data folders the
// maker's desktop products share under the machine-wide application-data folder. Paths are
// ANSI unless a function says otherwise. Failures give "", 0, -1 or false and, where stated,
// one log line (operation "FileInfo::<name>"); nothing throws.
#pragma once

#include <string>

#include "tolvar/export.h"
#include "tolvar/files/file_primitives.h"

namespace FileInfo {

// The file version from the version resource as "major.minor.build.revision".
TOLVAR_API bool GetFileVersion(const std::string& path, std::string& version);
// 1, 0 or -1 as `first` is newer, equal or older, component by component as numbers (1.10
// is newer than 1.9; a missing component counts as 0).
TOLVAR_API int CompareFileVersion(const std::string& first, const std::string& second);
// The number callers have stored for a version text: components weighted 1000, 100, 10, 1,
// the last added plainly (1.2.3.4 gives 1234). Orders single-digit components only (1.10.0.0
// gives 2000, as 2.0.0.0 does); compare with CompareFileVersion.
TOLVAR_API long ConvertVersionToNum(const std::string& version);

// The size's low 32 bits (as a signed value); 0 when the file cannot be opened.
TOLVAR_API long GetFileSize(const std::string& path);
// The 64-bit size; 0 for an empty path, -1 when `path` is not an existing file.
TOLVAR_API VxTolvar::int64 GetFileSizeEx(const std::string& path);

// True when `path` is a folder afterwards: an existing folder, or one created now (only the
// last level). A file in the way gives false.
TOLVAR_API bool MakeDirectory(const std::string& path);

// Copies sourceFolder\relativePath to targetFolder\relativePath, creating the target folder
// (one level) and the folders of `relativePath` below it, and replacing an existing file.
// `relativePath` must stay inside the folders: a "..", a drive or stream ":" or a leading
// separator is refused. Nothing is read or written through a link: a folder or file below
// either folder that is a link gives false. The copy keeps the source's last-write time and
// attributes; a failed copy leaves no target file.
TOLVAR_API bool CopyFileFunc(const std::string& sourceFolder, const std::string& targetFolder,
                             const std::string& relativePath);

// From `start`: the index of the first "/", or, only when there is none, of the first "\";
// -1 when neither occurs or `start` is outside the text.
TOLVAR_API int FindPathSeparator(const std::string& path, int start);

// The last-write time as "Mon, 01 Jan 2024 10:00:00 GMT\r\n"; "" on failure (the file must
// exist and open for reading without sharing).
TOLVAR_API std::string GetFileLastModified(const char* path);
// The last-write time in Unix seconds; 0 on failure.
TOLVAR_API VxTolvar::int64 GetFileLastModifiedEx(const char* path);

// `path` (UTF-8) with "." and ".." resolved, in UTF-8. An empty path gives false and leaves
// `canonical` alone; otherwise `canonical` is emptied first. Invalid UTF-8, a NUL inside, and
// paths of 260 UTF-16 characters or more (longer than the fixed buffer) give false.
TOLVAR_API bool CanonicalizeFilePath(const std::string& path, std::string& canonical);
// Appends a path element (PathAppend rules); false for an empty `path` or a combined length
// above 260, and `path` is then unchanged.
TOLVAR_API bool FilePathAppend(std::string& path, const std::string& more);
// Creates the folder and its missing parents: 1 on success or when it exists, 0 otherwise (an
// empty path or one longer than 259 characters too).
TOLVAR_API int CreateRecursiveDirectory(const std::wstring& path);

// The file `name` beside the running executable. ANSI: on failure `path` holds the folder
// alone; UTF-16: `path` is assigned only on success.
TOLVAR_API bool GetSelfFullFilePath(std::string& path, const std::string& name);
TOLVAR_API bool GetSelfFullFilePath(std::wstring& path, const std::wstring& name);

// The text after the last "\"; without one, after the last "/"; "" when there is neither.
TOLVAR_API std::string GetFileNameFromPath(const std::string& path);

// `path` = the machine-wide application-data folder + "\Comms\Hubrix\"; 0, or on failure
// GetLastError() with `path` emptied.
TOLVAR_API int GetAppDataPath(std::string& path);
// The exchange folders of the two products (UTF-8), created when missing; "" when the
// application-data folder is unknown.
TOLVAR_API std::string GetHubrixCommDir();
TOLVAR_API std::string GetCoreletCommDir();
// Their "LogMonitor" subfolders (not created); "" when the exchange folder is unknown.
TOLVAR_API std::string GetHubrixLogMonitorDir();
TOLVAR_API std::string GetCoreletLogMonitorDir();

}  // namespace FileInfo
