#include "tolvar/files/file_info.h"

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <vector>

#include "core/log.h"
#include "core/text_convert.h"
#include "core/version_resource.h"
#include "core/win_handles.h"
#include "files/dir_handle.h"
#include "files/files_internal.h"
#include "files/pure/path_rules.h"
#include "files/pure/version_rules.h"
#include "tolvar/core/safe_string.h"

namespace FileInfo {

using VxTolvar::Guarded;
using VxTolvar::int64;
using VxTolvar::LogError;
namespace portable = VxTolvar::portable;
namespace win = VxTolvar::win;
using VxTolvar::files_detail::kPathChars;

namespace {

constexpr long long kUnixEpochAsFileTime = 116444736000000000LL;  // 1970-01-01 in 100 ns steps
constexpr long long kFileTimeStepsPerSecond = 10000000LL;
constexpr DWORD kCopyChunk = 64 * 1024;

bool IsFolder(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The last-write time in Unix seconds, read from the file opened for reading without sharing.
bool LastWriteSeconds(const char* path, long long& seconds) {
    if (!path || !PathFileExistsA(path)) return false;
    // With share mode 0 the open fails while another process has the file open for reading or
    // writing, and both time functions then report failure.
    win::UniqueFile file(CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    FILETIME written;
    if (!GetFileTime(file.get(), nullptr, nullptr, &written)) return false;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    const long long steps = static_cast<long long>((static_cast<unsigned long long>(written.dwHighDateTime) << 32) |
                                                   written.dwLowDateTime);
    // 116444736010000000 steps lie 10000000 after the epoch, which makes 1 second. Times before
    // 1970 come out negative.
    seconds = (steps - kUnixEpochAsFileTime) / kFileTimeStepsPerSecond;  // truncates toward zero
    return true;
}

// Strict UTF-8 to UTF-16: false for invalid input.
bool Utf8ToWideStrict(const std::string& text, std::wstring& wide) {
    return VxTolvar::text_convert::ToWideExact(text, CP_UTF8, wide);
}

// Copies the contents of `in` to `out` and gives `out` the source's last-write time and
// attributes, as CopyFile does.
bool CopyOpenFile(HANDLE in, HANDLE out) {
    FILE_BASIC_INFO source = {};
    if (!GetFileInformationByHandleEx(in, FileBasicInfo, &source, sizeof source)) return false;
    std::vector<char> buffer(kCopyChunk);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(in, buffer.data(), kCopyChunk, &got, nullptr)) return false;
        if (got == 0) break;
        DWORD written = 0;
        if (!WriteFile(out, buffer.data(), got, &written, nullptr) || written != got) return false;
    }
    FILE_BASIC_INFO target = {};  // zero times are left as they are
    target.LastWriteTime = source.LastWriteTime;
    const DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                       FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    target.FileAttributes = (source.FileAttributes & kept) ? (source.FileAttributes & kept) : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(out, FileBasicInfo, &target, sizeof target) != FALSE;
}

std::string CommDir(const wchar_t* product) {
    wchar_t folder[kPathChars] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, folder)) || folder[0] == L'\0') return "";
    // The folder is checked and made in UTF-16: the UTF-8 text handed back would name another
    // folder to the ANSI functions once it holds anything beyond ASCII.
    const std::wstring dir = std::wstring(folder) + L"\\Comms\\" + product;
    // Creating the folder is only attempted: the path is returned whether or not it succeeds.
    if (!IsFolder(GetFileAttributesW(dir.c_str()))) VxTolvar::ForceDirectories(dir);
    return VxTolvar::text_convert::WideToUtf8(dir);
}

// Empty stays empty, because "\LogMonitor" alone would name a folder at the root of the current
// drive. The LogMonitor folder itself is not created here.
std::string LogMonitorDir(const std::string& commDir) { return commDir.empty() ? "" : commDir + "\\LogMonitor"; }

}  // namespace

bool GetFileVersion(const std::string& path, std::string& version) {
    return Guarded("FileInfo::GetFileVersion", false, [&] {
        if (path.empty() || portable::HasEmbeddedNul(path)) return false;
        std::vector<unsigned char> data;
        VS_FIXEDFILEINFO fixed = {};
        if (!VxTolvar::version_resource::ReadA(path.c_str(), data) ||
            VxTolvar::version_resource::FixedInfo(data.data(), fixed) != 1)
            return false;
        const VS_FIXEDFILEINFO* info = &fixed;
        char text[kPathChars] = {};
        if (std::snprintf(text, sizeof text, "%d.%d.%d.%d", HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                          HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS)) < 0) {
            LogError("FileInfo::GetFileVersion", "sprintf_s tempVersion error");
            text[0] = '\0';
        }
        version = text;
        return true;
    });
}

int CompareFileVersion(const std::string& first, const std::string& second) {
    return portable::CompareVersions(first, second);
}

long ConvertVersionToNum(const std::string& version) { return portable::VersionNumber(version); }

// Returns 0 both for an empty file and for one that cannot be opened; GetFileSizeEx tells a
// missing file apart with -1.
long GetFileSize(const std::string& path) {
    if (portable::HasEmbeddedNul(path)) return 0;
    win::UniqueFile file(CreateFileA(path.c_str(), FILE_READ_EA, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return 0;
    // Only the low 32 bits are requested and long has 32 bits on Windows, so the result holds for
    // files below 2 GB.
    return static_cast<long>(::GetFileSize(file.get(), nullptr));
}

int64 GetFileSizeEx(const std::string& path) {
    if (path.empty()) return 0;
    if (portable::HasEmbeddedNul(path) || !VxTolvar::FileExists(path.c_str())) return -1;
    struct _stat64 info;
    if (_stat64(path.c_str(), &info) != 0) return -1;
    return info.st_size;
}

// Makes a single level, so the parent has to exist. An existing folder counts as success, an
// existing file of that name as failure.
bool MakeDirectory(const std::string& path) {
    if (portable::HasEmbeddedNul(path)) return false;
    if (PathFileExistsA(path.c_str())) return IsFolder(GetFileAttributesA(path.c_str()));
    // Made now, or by another process meanwhile.
    return CreateDirectoryA(path.c_str(), nullptr) || IsFolder(GetFileAttributesA(path.c_str()));
}

bool CopyFileFunc(const std::string& sourceFolder, const std::string& targetFolder, const std::string& relativePath) {
    return Guarded("FileInfo::CopyFileFunc", false, [&] {
        if (!portable::IsContainedRelativePath(relativePath) || portable::HasEmbeddedNul(sourceFolder) ||
            portable::HasEmbeddedNul(targetFolder))
            return false;
        const std::wstring relative = VxTolvar::text_convert::AnsiToWide(relativePath);
        const std::wstring from = VxTolvar::text_convert::AnsiToWide(sourceFolder);
        const std::wstring to = VxTolvar::text_convert::AnsiToWide(targetFolder);
        if (relative.empty() || from.empty() || to.empty()) return false;
        // Both ends are reached below their folders one level at a time, each level relative
        // to the one above it: a folder or file on either side that is a link (or is swapped
        // for one meanwhile) is refused, so nothing is read or written through a link.
        win::UniqueHandle in;
        if (VxTolvar::dir_handle::OpenFileBelow(from, relative, GENERIC_READ, FILE_SHARE_READ, FILE_OPEN, in)) {
            return false;
        }
        if (!PathFileExistsA(targetFolder.c_str()) && !CreateDirectoryA(targetFolder.c_str(), nullptr)) return false;
        // The source is held without write sharing, so a target that is the source itself (the
        // same folders, a hard link) cannot be opened for writing and is never truncated.
        win::UniqueHandle out;
        if (VxTolvar::dir_handle::OpenFileBelow(to, relative, GENERIC_WRITE | DELETE, 0, FILE_OVERWRITE_IF, out,
                                                true)) {
            return false;
        }
        if (!CopyOpenFile(in.get(), out.get())) {
            VxTolvar::dir_handle::DeleteByHandle(out.get());  // no half copy stays, as with CopyFile
            return false;
        }
        return true;
    });
}

int FindPathSeparator(const std::string& path, int start) { return portable::FindPathSeparator(path, start); }

std::string GetFileLastModified(const char* path) {
    return Guarded("FileInfo::GetFileLastModified", std::string(), [&] {
        long long seconds = 0;
        if (!LastWriteSeconds(path, seconds)) return std::string();
        __time64_t time = seconds;
        struct tm parts;
        if (_gmtime64_s(&parts, &time) != 0) return std::string();
        char text[kPathChars];
        // Zero seconds gives "Thu, 01 Jan 1970 00:00:00 GMT" in the default C locale. The line
        // break at the end is part of the result.
        size_t length = std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT\r\n", &parts);
        if (length == 0) {
            LogError("FileInfo::GetFileLastModified", "strftime timeBuf fail");
            return std::string();
        }
        return std::string(text, length);
    });
}

// 0 means failure, but also a file written in the first second of 1970.
int64 GetFileLastModifiedEx(const char* path) {
    long long seconds = 0;
    return LastWriteSeconds(path, seconds) ? seconds : 0;
}

// canonical is cleared before path is read, so the two must be different strings. An empty path
// leaves canonical as it was; the later refusals leave it empty.
bool CanonicalizeFilePath(const std::string& path, std::string& canonical) {
    return Guarded("FileInfo::CanonicalizeFilePath", false, [&] {
        if (path.empty()) return false;
        canonical.clear();
        std::wstring wide;
        if (portable::HasEmbeddedNul(path) || !Utf8ToWideStrict(path, wide)) return false;
        // PathCanonicalizeW trusts its 260-character buffer (Wine writes past it), so a longer
        // path never reaches it.
        wchar_t result[kPathChars] = {};
        if (wide.size() >= kPathChars || !PathCanonicalizeW(result, wide.c_str())) {
            LogError("FileInfo::CanonicalizeFilePath", "PathCchCanonicalize fail srcPath: ", wide);
            return false;
        }
        canonical = VxTolvar::text_convert::WideToUtf8(result);
        return true;
    });
}

// path is both input and output and changes only on success. PathAppendW adds a missing separator
// and resolves dots: "C:\a\b" with "..\c" becomes "C:\a\c".
bool FilePathAppend(std::string& path, const std::string& more) {
    return Guarded("FileInfo::FilePathAppend", false, [&] {
        if (path.empty() || path.size() + more.size() > kPathChars) return false;
        if (portable::HasEmbeddedNul(path) || portable::HasEmbeddedNul(more)) return false;
        const std::wstring widePath = VxTolvar::text_convert::AnsiToWide(path);
        const std::wstring wideMore = VxTolvar::text_convert::AnsiToWide(more);
        wchar_t buffer[kPathChars];
        if (VxSafe::wcscpy_s(buffer, kPathChars, widePath.c_str()) != 0) {
            LogError("FileInfo::FilePathAppend", "wcscpy_s fail");
            return false;
        }
        if (!PathAppendW(buffer, wideMore.c_str())) {
            LogError("FileInfo::FilePathAppend", "FilePathAppend fail filePath: ", path, " appendFilePath:", more);
            return false;
        }
        path = VxTolvar::text_convert::WideToAnsi(buffer);
        return true;
    });
}

// Climbs until it meets an existing folder, then creates on the way back. For "C:\a\b" with only
// "C:\" present, the inner call makes "C:\a" and the outer one "C:\a\b".
int CreateRecursiveDirectory(const std::wstring& path) {
    return Guarded("FileInfo::CreateRecursiveDirectory", 0, [&]() -> int {
        if (path.empty() || path.size() > kPathChars - 1 || portable::HasEmbeddedNul(path)) return 0;
        if (PathIsDirectoryW(path.c_str())) return 1;
        wchar_t parent[kPathChars];
        if (VxSafe::wcscpy_s(parent, kPathChars, path.c_str()) != 0) return 0;
        size_t length = wcslen(parent);
        // Without this cut the parent of "C:\a\" would come out as "C:\a", the same folder. The
        // inner call would create it, and the outer CreateDirectoryW would then fail because it
        // exists.
        if (length > 0 && (parent[length - 1] == L'\\' || parent[length - 1] == L'/')) parent[--length] = L'\0';
        if (!PathRemoveFileSpecW(parent)) return 0;
        // A parent no shorter than the path would recurse for ever.
        if (wcslen(parent) >= path.size()) return 0;
        if (!PathIsDirectoryW(parent) && CreateRecursiveDirectory(parent) == 0) {
            LogError("FileInfo::CreateRecursiveDirectory", "CreateDirectory failed");
            return 0;
        }
        return CreateDirectoryW(path.c_str(), nullptr) ? 1 : 0;
    });
}

// path receives the module's folder before the name is added, so it holds that folder when the
// append fails. The wide form changes path only on success.
bool GetSelfFullFilePath(std::string& path, const std::string& name) {
    return Guarded("FileInfo::GetSelfFullFilePath", false, [&] {
        char module[kPathChars] = {};
        DWORD length = GetModuleFileNameA(nullptr, module, kPathChars);
        if (length == 0 || length >= kPathChars) return false;  // a cut name gives the wrong folder
        PathRemoveFileSpecA(module);
        path = module;
        return FilePathAppend(path, name);
    });
}

bool GetSelfFullFilePath(std::wstring& path, const std::wstring& name) {
    return Guarded("FileInfo::GetSelfFullFilePath", false, [&] {
        if (portable::HasEmbeddedNul(name)) return false;
        wchar_t buffer[kPathChars] = {};
        DWORD length = GetModuleFileNameW(nullptr, buffer, kPathChars);
        if (length == 0 || length >= kPathChars || !PathRemoveFileSpecW(buffer)) return false;
        // Folder, separator and name must fit the buffer before PathAppendW writes into it.
        if (wcslen(buffer) + 1 + name.size() >= kPathChars) return false;
        if (!PathAppendW(buffer, name.c_str())) return false;
        path = buffer;
        return true;
    });
}

std::string GetFileNameFromPath(const std::string& path) {
    return Guarded("FileInfo::GetFileNameFromPath", std::string(), [&] { return portable::FileNameFromPath(path); });
}

// 0 means success here, unlike in the functions around it. The path ends with a backslash, and the
// folder is neither checked nor created.
int GetAppDataPath(std::string& path) {
    return Guarded("FileInfo::GetAppDataPath", static_cast<int>(ERROR_NOT_ENOUGH_MEMORY), [&]() -> int {
        char folder[kPathChars] = {};
        if (FAILED(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, folder))) {
            path.clear();
            return static_cast<int>(GetLastError());
        }
        path = std::string(folder) + "\\Comms\\Hubrix\\";
        return 0;
    });
}

// Unlike GetAppDataPath, this tries to create a missing folder, returns UTF-8 instead of ANSI text
// and adds no closing backslash.
std::string GetHubrixCommDir() {
    return Guarded("FileInfo::GetHubrixCommDir", std::string(), [] { return CommDir(L"Hubrix"); });
}
std::string GetCoreletCommDir() {
    return Guarded("FileInfo::GetCoreletCommDir", std::string(), [] { return CommDir(L"Corelet"); });
}
std::string GetHubrixLogMonitorDir() {
    return Guarded("FileInfo::GetHubrixLogMonitorDir", std::string(), [] { return LogMonitorDir(CommDir(L"Hubrix")); });
}
std::string GetCoreletLogMonitorDir() {
    return Guarded("FileInfo::GetCoreletLogMonitorDir", std::string(),
                   [] { return LogMonitorDir(CommDir(L"Corelet")); });
}

}  // namespace FileInfo
