// What the archive commands (zip, unzip, ls) share: paths handed to the narrow ANSI API of the
// zip functions, and the archive's entries as its central directory lists them.
#pragma once

#include <string>
#include <vector>

#include "console.h"

namespace tolvar_cli {

// The full path of `path` in the ANSI code page; false when it has no exact ANSI form (the zip
// functions would then open another file).
bool AnsiFullPath(const std::wstring& path, std::string& ansi);
// The full path of `path` (as given when it cannot be made full).
std::wstring FullPath(const std::wstring& path);
// Exact conversions: false when a character has no form of its own in the other encoding.
bool WideToAnsiExact(const std::wstring& wide, std::string& ansi);
bool AnsiToWideExact(const std::string& ansi, std::wstring& wide);
bool Utf8ToWideExact(const std::string& utf8, std::wstring& wide);
// ANSI text of the zip functions to UTF-8 for output.
std::string AnsiToUtf8(const std::string& ansi);
// True when standard error is a console (progress lines go there only then).
bool ErrIsConsole();

struct ArchiveEntry {
    std::string stored;  // the name's bytes as stored, NULs included
    bool utf8 = false;   // general-purpose flag bit 11: the name is UTF-8, else ANSI
    bool encrypted = false;
    // The name as text: decoded by the flag, as the extraction decodes it; bytes that do not
    // decode come out as U+FFFD.
    std::wstring Text() const;
};

// The archive's entries in archive order. False when `ansiPath` is not a zip archive that can
// be read to its end; `problem` then says why in words, with minizip's code after them.
bool ReadEntries(const std::string& ansiPath, std::vector<ArchiveEntry>& entries, std::string& problem,
                 ordered_json& code);

// Why the archive at `path` cannot be read: "no such file (error 2)", "is a folder", or "" when
// a file is there.
std::string ArchiveProblem(const std::wstring& path, ordered_json& code);

}  // namespace tolvar_cli

namespace tolvar_cli {
// Opens the archive `given` for ls and unzip: a missing file, a folder and a file that is not a
// zip archive each get their own message (printed through Fail, with `doc`); false then, with
// the exit code in `exitCode`.
bool OpenArchive(const char* command, bool json, const std::wstring& given, std::string& ansi,
                 std::vector<ArchiveEntry>& entries, ordered_json& doc, int& exitCode);
}  // namespace tolvar_cli
