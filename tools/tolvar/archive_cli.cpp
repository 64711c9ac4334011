/*
 * Turns wide paths into the narrow ANSI form that minizip opens, converts names between encodings,
 * and lists a zip archive's entries. ReadEntries walks the central directory and keeps each name
 * as raw bytes with its UTF-8 flag; ArchiveEntry::Text decodes them later by that flag. The exact
 * conversions report failure through their result, while the text meant for display goes through
 * ToWide, which has no such result.
 */
#include "archive_cli.h"

#include <windows.h>

#include <unzip.h>

#include "core/text_convert.h"

namespace tolvar_cli {

// The library's own code-page rules, so the program decides names exactly as extraction does.
bool WideToAnsiExact(const std::wstring& wide, std::string& ansi) {
    return VxTolvar::text_convert::ToAnsiExact(wide, ansi);
}
bool AnsiToWideExact(const std::string& ansi, std::wstring& wide) {
    return VxTolvar::text_convert::ToWideExact(ansi, CP_ACP, wide);
}
bool Utf8ToWideExact(const std::string& utf8, std::wstring& wide) {
    return VxTolvar::text_convert::ToWideExact(utf8, CP_UTF8, wide);
}

std::wstring FullPath(const std::wstring& path) {
    // With no buffer the call returns the size including the closing NUL, and the second call
    // returns the length without it. For C:\a that is 5, then 4, and the resize drops the NUL.
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::wstring full(size, L'\0');
    size = GetFullPathNameW(path.c_str(), size, &full[0], nullptr);
    // A result that is not below the buffer size means the path grew between the two calls, as it
    // can when the current folder changes; the path is then returned as given.
    if (size == 0 || size >= full.size()) return path;
    full.resize(size);
    return full;
}

bool AnsiFullPath(const std::wstring& path, std::string& ansi) {
    const std::wstring full = FullPath(path);
    return !full.empty() && WideToAnsiExact(full, ansi) && !ansi.empty();
}

std::string AnsiToUtf8(const std::string& ansi) { return Utf8(VxTolvar::text_convert::ToWide(ansi, CP_ACP)); }

bool ErrIsConsole() {
    DWORD mode = 0;
    // GetConsoleMode fails on a file or a pipe, so a redirected stderr gives false.
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::wstring ArchiveEntry::Text() const { return VxTolvar::text_convert::ToWide(stored, utf8 ? CP_UTF8 : CP_ACP); }

namespace {
constexpr uLong kFlagEncrypted = 1u << 0;
constexpr uLong kFlagUtf8Name = 1u << 11;

struct CloseUnzip {
    unzFile file;
    ~CloseUnzip() {
        if (file) unzClose(file);
    }
};
}  // namespace

bool ReadEntries(const std::string& ansiPath, std::vector<ArchiveEntry>& entries, std::string& problem,
                 ordered_json& code) {
    entries.clear();
    // Stays null when the archive cannot be opened, as minizip gives no error code for that.
    code = nullptr;
    CloseUnzip archive{unzOpen64(ansiPath.c_str())};
    if (!archive.file) {
        problem = "not a zip archive (no zip directory found)";
        return false;
    }
    int result = unzGoToFirstFile(archive.file);
    while (result == UNZ_OK) {
        unz_file_info64 info;
        // The first call only learns the name's length; the second fills a buffer of exactly that
        // size, so NULs inside the name are kept.
        result = unzGetCurrentFileInfo64(archive.file, &info, nullptr, 0, nullptr, 0, nullptr, 0);
        if (result != UNZ_OK) break;
        std::string name(info.size_filename, '\0');
        result = unzGetCurrentFileInfo64(archive.file, &info, name.empty() ? nullptr : &name[0],
                                         static_cast<uLong>(name.size()), nullptr, 0, nullptr, 0);
        if (result != UNZ_OK) break;
        ArchiveEntry entry;
        entry.stored = name;
        entry.utf8 = (info.flag & kFlagUtf8Name) != 0;
        entry.encrypted = (info.flag & kFlagEncrypted) != 0;
        entries.push_back(entry);
        result = unzGoToNextFile(archive.file);
    }
    // Only the end-of-list code is success. After any other, the entries read so far stay in the
    // vector and their number goes into the message.
    if (result == UNZ_END_OF_LIST_OF_FILE) return true;
    code = result;
    problem = "the zip directory is damaged after " + std::to_string(entries.size()) + " entries (error " +
              std::to_string(result) + ")";
    return false;
}

std::string ArchiveProblem(const std::wstring& path, ordered_json& code) { return NotAFile(path, code); }

}  // namespace tolvar_cli
