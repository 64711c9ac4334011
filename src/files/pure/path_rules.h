// Path-string rules of the file functions: delimiters, joins, names and extensions, the
// separators of relative paths, and the paths a tree operation refuses. Portable: no Windows
// header. Only "\" separates folders and ":" ends a drive part, unless a function says
// otherwise; "/" is an ordinary character. Positions are 0-based, -1 for none.
#pragma once

#include <string>
#include <vector>

namespace VxTolvar {
namespace portable {

// Position of the last character of `s` that occurs in `delimiters`; -1 when none.
int LastDelimiter(const std::string& delimiters, const std::string& s);
int LastDelimiter(const std::wstring& delimiters, const std::wstring& s);

// `index` lies inside `s` and `s[index]` is "\".
bool IsPathDelimiter(const std::string& s, int index);
bool IsPathDelimiter(const std::wstring& s, int index);

// `s` ending with "\" ("" gives "\"); `s` without one final "\".
std::string IncludeTrailingPathDelimiter(const std::string& s);
std::wstring IncludeTrailingPathDelimiter(const std::wstring& s);
std::string ExcludeTrailingPathDelimiter(const std::string& s);
std::wstring ExcludeTrailingPathDelimiter(const std::wstring& s);

// Up to and including the last "\" or ":" ("" when none); the part after it (all of `path`
// when none).
std::string ExtractFilePath(const std::string& path);
std::wstring ExtractFilePath(const std::wstring& path);
std::string ExtractFileName(const std::string& path);
std::wstring ExtractFileName(const std::wstring& path);

// `name` with the extension after its last "." replaced by `ext` (dot included in `ext`);
// when a "\" or ":" comes after the last "." or there is no ".", `ext` is appended.
std::string ChangeFileExt(const std::string& name, const std::string& ext);
std::wstring ChangeFileExt(const std::wstring& name, const std::wstring& ext);

// From `start`: the index of the first "/", or only when there is none the first "\"; -1
// when neither occurs or `start` is negative or at or past the end.
int FindPathSeparator(const std::string& path, int start);

// The text after the last "\"; without one, after the last "/"; "" when there is neither.
std::string FileNameFromPath(const std::string& path);

// True when the text holds a NUL before its end (the Windows call would see a shorter path).
bool HasEmbeddedNul(const std::string& text);
bool HasEmbeddedNul(const std::wstring& text);

// Paths a folder-creating walk refuses: ones that begin with "\" or "/" (UNC, device and
// root-relative paths, which a walk that splits at separators would turn into folders below
// the current one), and ones holding the wildcards "*" or "?".
bool IsRefusedCreateTreePath(const std::string& path);
// Paths a tree delete refuses: "" and a bare drive "X:" (both would become a drive's root
// once the walk adds "\"), and paths holding "*" or "?" (they would widen the delete).
bool IsRefusedDeleteTreePath(const std::string& path);
bool IsRefusedDeleteTreePath(const std::wstring& path);

// A relative path that stays inside the folder it is joined to: not empty, no drive or
// stream part (":"), no leading separator and no ".." element ("\" and "/" both separate).
bool IsContainedRelativePath(const std::string& path);

// The elements of a relative path as the Win32 path functions read it, for a walk that opens
// them one at a time: "\" and "/" both separate, empty and "." elements vanish, an inner
// element loses one final period and the last one every final period and space. False (and
// `elements` left alone) for a path with no element, a ".." element, a trailing separator, or
// an element that trims to nothing.
bool SplitRelativeElements(const std::wstring& path, std::vector<std::wstring>& elements);

// Drive letters compared as the file system does: ASCII case ignored.
bool SameDriveLetter(wchar_t a, wchar_t b);

}  // namespace portable
}  // namespace VxTolvar
