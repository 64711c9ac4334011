// Whole folder trees: delete a tree, create a chain of folders with given security attributes,
// copy a file with given security attributes, list every file below a folder.
//
// Links are never followed: an entry with FILE_ATTRIBUTE_REPARSE_POINT (a junction, a mount
// point, a symbolic link) is removed as a link or skipped, never walked into, so nothing
// outside the tree is deleted or listed and a link cycle cannot recurse without end. Paths the
// walks would misread are refused with the failure result: for the deletes "", a bare drive
// "X:" (it would become the drive's root) and the wildcards "*" and "?" (they would widen the
// delete); for CreateDeepDirectory a leading "\" or "/" (UNC and root-relative paths) and
// wildcards.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tolvar/export.h"

namespace VxTolvar {

// Deletes the folder and everything in it, silently, read-only files included; nothing goes
// to the recycle bin. The library's own walk by handle does it, not the shell's delete (which
// follows links): a link in the tree is removed as a link, never entered.
TOLVAR_API void DeleteDirectory(const wchar_t* path);

// Deletes the tree below `path`, then `path`: nonzero when that final removal succeeded.
// Read-only files are not made writable, so a tree holding one stays (result 0).
TOLVAR_API int DeleteDeepDirectory(const char* path);
TOLVAR_API int DeleteDeepDirectoryW(const std::wstring& path);

// 1 when `path` is a folder afterwards: each missing level of the drive path is created with
// `attributes` (null: default security). Paths of 260 characters or more give 0.
TOLVAR_API int CreateDeepDirectory(const char* path, SECURITY_ATTRIBUTES* attributes);

// 1 when the whole of `source` was copied to `target`, which then carries the security of
// `attributes` and the current time stamps. The source is opened first (without sharing), the
// copy is written to a temporary file beside the target and replaces it only when complete, so
// a missing, locked or unreadable source, or a copy onto the source itself, leaves an existing
// target as it was (result 0).
TOLVAR_API int CopyFileWithSecurityAttr(const char* source, const char* target, SECURITY_ATTRIBUTES* attributes);

// As FileUtils::GetFolderAllFile; a failing FindClose is logged at level 3.
TOLVAR_API void GetFolderAllFile(const std::wstring& folder, std::vector<std::wstring>& files);

// Deletes every file and folder below `path`, read-only and hidden ones included, without
// recursion, and then `path`: nonzero when that final removal succeeded.
TOLVAR_API int DeletePathFiles(const std::wstring& path);

}  // namespace VxTolvar
