#include "tolvar/files/file_utils.h"

#include <windows.h>
#include <aclapi.h>
#include <objidl.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cstring>

#include "core/log.h"
#include "core/version_resource.h"
#include "core/win_handles.h"
#include "files/dir_handle.h"
#include "files/files_internal.h"
#include "files/pure/file_rules.h"
#include "files/pure/path_rules.h"

namespace VxTolvar {

namespace files_detail {

// Closes the search early so that the result can be seen, which a destructor could not report.
// release() gives up ownership first, so the handle is not closed a second time. An empty owner
// counts as closed.
bool CloseFind(win::UniqueFind& find) {
    if (!find) return true;
    return FindClose(find.release()) != FALSE;
}

void ListFolderFiles(const std::wstring& folder, std::vector<std::wstring>& files, const char* findCloseOperation) {
    if (portable::HasEmbeddedNul(folder)) return;  // the listing would see a shorter folder, forever
    WIN32_FIND_DATAW entry;
    win::UniqueFind find(FindFirstFileW((folder + L"\\*").c_str(), &entry));
    if (!find) return;
    do {
        const std::wstring name = entry.cFileName;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (portable::IsLinkEntry(entry.dwFileAttributes)) continue;  // a folder link: never entered
            if (!name.empty() && name[0] == L'.') continue;  // ".", ".." and dot-folders
            ListFolderFiles(folder + L"\\" + name, files, findCloseOperation);
        } else {
            files.push_back(folder + L"\\" + name);
        }
    } while (FindNextFileW(find.get(), &entry));
    if (!CloseFind(find) && findCloseOperation) LogInfo(findCloseOperation, "FindClose failed");
}

win::UniqueLocal EveryoneFullAccessAcl() {
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    win::UniqueSid everyone;
    if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, everyone.put())) return {};
    EXPLICIT_ACCESS_W access = {};
    access.grfAccessPermissions = 0xFFFFFFFF;
    access.grfAccessMode = GRANT_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    // With TRUSTEE_IS_SID this field carries the SID pointer in place of a name, hence the cast.
    access.Trustee.ptstrName = static_cast<LPWSTR>(everyone.get());
    PACL acl = nullptr;
    // No old ACL is passed, so the result holds this one entry. The SID is copied into it and may
    // be freed on return. The system allocates the ACL with LocalAlloc, which is why it is handed
    // to a UniqueLocal.
    if (SetEntriesInAclW(1, &access, nullptr, &acl) != ERROR_SUCCESS) return {};
    return win::UniqueLocal(acl);
}

}  // namespace files_detail

namespace {

constexpr char kGetFileVersion[] = "VxTolvar::FileUtils::GetFileVersion";

// Serves both kinds of check: an existing path matches when its directory bit equals the folder
// argument. A missing path must be sorted out first, because INVALID_FILE_ATTRIBUTES has the
// directory bit set and would pass as a folder.
bool Exists(DWORD attributes, bool folder) {
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    return ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == folder;
}

// A failed query is mapped to INVALID_FILE_ATTRIBUTES, the value that Exists tests for.
DWORD AttributesOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    return GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ? data.dwFileAttributes
                                                                             : INVALID_FILE_ATTRIBUTES;
}
DWORD AttributesOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    return GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ? data.dwFileAttributes
                                                                             : INVALID_FILE_ATTRIBUTES;
}

// The executable's folder in a 260-character buffer, or false. A name the call had to cut
// would give the wrong folder, so it fails instead.
template <typename Char, typename Reader, typename RemoveSpec>
bool ExeFolder(Char (&buffer)[files_detail::kPathChars], Reader read, RemoveSpec removeSpec) {
    // A null module stands for the executable of the process. A name that was cut returns the full
    // buffer size, which the next test catches.
    DWORD length = read(nullptr, buffer, files_detail::kPathChars);
    if (length == 0 || length >= files_detail::kPathChars) return false;
    // Cuts the file name off in place, so the buffer ends up holding the folder.
    return removeSpec(buffer) != FALSE;
}

// Reads the whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
    if (portable::HasEmbeddedNul(path)) return false;
    // Write sharing is allowed so that a file which another process has open for writing can still
    // be read, provided that process shares reading.
    win::UniqueFile file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0) return false;
    bytes.resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (done < bytes.size()) {
        // ReadFile takes a 32-bit count, so each request is limited to 1 GiB. A file of 2.5 GiB
        // needs at least three reads: 1, 1 and 0.5 GiB.
        const DWORD want = static_cast<DWORD>(bytes.size() - done < (1u << 30) ? bytes.size() - done : (1u << 30));
        DWORD got = 0;
        if (!ReadFile(file.get(), &bytes[done], want, &got, nullptr)) return false;
        if (got == 0) break;  // the file shrank meanwhile
        done += got;
    }
    // Drops the zero bytes left at the end when the file turned out shorter than its first
    // reported size.
    bytes.resize(done);
    return true;
}

}  // namespace

bool FileUtils::FileExists(const std::wstring& path) { return Exists(AttributesOf(path), false); }
bool FileUtils::FileExists(const std::string& path) { return Exists(AttributesOf(path), false); }
bool FileUtils::DirectoryExists(const std::wstring& path) { return Exists(AttributesOf(path), true); }
bool FileUtils::DirectoryExists(const std::string& path) { return Exists(AttributesOf(path), true); }
// The leading :: is needed to reach the Windows function; without it the name would resolve to
// this method. The result is also false when the folder already exists.
bool FileUtils::CreateDirectoryW(const std::wstring& path) {
    return !portable::HasEmbeddedNul(path) && ::CreateDirectoryW(path.c_str(), nullptr) != FALSE;
}

bool FileUtils::GetFileVersion(std::wstring& path, std::wstring& version) {
    return Guarded(kGetFileVersion, false, [&] {
        if (path.empty()) {
            wchar_t module[files_detail::kPathChars];
            DWORD length = GetModuleFileNameW(nullptr, module, files_detail::kPathChars);
            if (length == 0 || length >= files_detail::kPathChars) {
                LogError(kGetFileVersion, "failed to GetModuleFileName");
                return false;
            }
            path.assign(module, length);
        }
        std::vector<unsigned char> data;
        bool noResource = true;
        const bool read = !portable::HasEmbeddedNul(path) && version_resource::Read(path.c_str(), data, &noResource);
        if (!read && noResource) {
            LogError(kGetFileVersion, "failed to GetFileVersionInfoSize, fileName=", path);
            return false;
        }
        VS_FIXEDFILEINFO fixed = {};
        if (!read || version_resource::FixedInfo(data.data(), fixed) != 1) {
            LogError(kGetFileVersion, "failed to GetFileVersionInfo, fileName=", path);
            return false;
        }
        const VS_FIXEDFILEINFO* info = &fixed;
        version = std::to_wstring(HIWORD(info->dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(info->dwFileVersionMS)) +
                  L"." + std::to_wstring(HIWORD(info->dwFileVersionLS)) + L"." +
                  std::to_wstring(LOWORD(info->dwFileVersionLS));
        return true;
    });
}

// The empty path makes GetFileVersion use the running executable; the name it fills in is dropped
// here.
bool FileUtils::GetCurrentFileVersion(std::wstring& version) {
    std::wstring path;
    return GetFileVersion(path, version);
}

std::wstring FileUtils::GetUserProfilePath() {
    return Guarded("VxTolvar::FileUtils::GetUserProfilePath", std::wstring(), [] {
        wchar_t buffer[files_detail::kPathChars];
        DWORD length = GetEnvironmentVariableW(L"USERPROFILE", buffer, files_detail::kPathChars);
        // A value that does not fit is reported by its needed size and not copied.
        if (length == 0 || length >= files_detail::kPathChars) return std::wstring();
        return std::wstring(buffer, length);
    });
}

// Joins a relative path to the folder of the executable. For C:\App\bin\tool.exe, "data\x.ini"
// gives C:\App\bin\data\x.ini. The output string is set only after every step has succeeded.
bool FileUtils::GetCurrentExeBasedFullFilePath(const std::string& relative, std::string& full) {
    return Guarded("VxTolvar::FileUtils::GetCurrentExeBasedFullFilePath", false, [&] {
        if (portable::HasEmbeddedNul(relative)) return false;
        char buffer[files_detail::kPathChars] = {};
        if (!ExeFolder(buffer, GetModuleFileNameA, PathRemoveFileSpecA)) return false;
        // PathAppendA is not told the buffer size, so the combined length is checked first. The
        // separator it may insert is not part of this sum, so its own result is tested as well.
        if (std::strlen(buffer) + relative.size() >= files_detail::kPathChars) return false;
        if (!PathAppendA(buffer, relative.c_str())) return false;
        full = buffer;
        return true;
    });
}

bool FileUtils::GetCurrentExeBasedFullFilePath(const std::wstring& relative, std::wstring& full) {
    return Guarded("VxTolvar::FileUtils::GetCurrentExeBasedFullFilePath", false, [&] {
        if (portable::HasEmbeddedNul(relative)) return false;
        wchar_t buffer[files_detail::kPathChars] = {};
        if (!ExeFolder(buffer, GetModuleFileNameW, PathRemoveFileSpecW)) return false;
        if (wcslen(buffer) + relative.size() >= files_detail::kPathChars) return false;
        if (!PathAppendW(buffer, relative.c_str())) return false;
        full = buffer;
        return true;
    });
}

// Nothing is returned, so a caller who needs to know has to look for the shortcut file. The steps
// before Save only fill the link object in memory, and a failure in one of them leaves the disk
// untouched.
void FileUtils::CreateShortcut(std::wstring target, std::wstring arguments, std::wstring shortcutPath,
                               std::wstring iconPath) {
    GuardedVoid("VxTolvar::FileUtils::CreateShortcut", [&] {
        // A thread already in the multithreaded apartment keeps it (RPC_E_CHANGED_MODE) and
        // can still create the link object, which COM then hosts for it.
        win::ComInit com(COINIT_APARTMENTTHREADED);
        if (!com.usable()) return;
        // Declared after com, so it is destroyed before it: the interface has to be released while
        // COM is still initialised.
        win::ComPtr<IShellLinkW> link;
        if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void())))
            return;
        // The shortcut starts in the folder of its target: "C:\App\tool.exe" gives "C:\App". A
        // target without a slash gives an empty working folder.
        const size_t slash = target.find_last_of(L"\\/");
        const std::wstring folder = slash == std::wstring::npos ? std::wstring() : target.substr(0, slash);
        if (FAILED(link->SetPath(target.c_str())) || FAILED(link->SetWorkingDirectory(folder.c_str())) ||
            FAILED(link->SetArguments(arguments.c_str())))
            return;
        // An empty icon path skips this call, which leaves the link with its default icon. Index 0
        // is the first icon in the file.
        if (!iconPath.empty() && FAILED(link->SetIconLocation(iconPath.c_str(), 0))) return;
        win::ComPtr<IPersistFile> file;
        // IShellLinkW holds the settings but cannot write them; the same object saves itself
        // through IPersistFile.
        if (FAILED(link->QueryInterface(IID_IPersistFile, file.put_void()))) return;
        file->Save(shortcutPath.c_str(), FALSE);
    });
}

void FileUtils::GetFolderAllFile(const std::wstring& folder, std::vector<std::wstring>& files) {
    GuardedVoid("VxTolvar::FileUtils::GetFolderAllFile",
                [&] { files_detail::ListFolderFiles(folder, files, nullptr); });
}

namespace {

// Opens the entry `path` names as itself, for changing its access list: the folder holding
// it is the caller's and is followed as given; the entry is opened relative to that folder
// and refused when it is a link (or its handle is not folder\name, which is all that shows a
// followed link under Wine). A root (C:\, \\server\share), which cannot be a link, is opened by
// name.
DWORD OpenEntryForDacl(const std::wstring& path, win::UniqueHandle& out) {
    if (path.empty() || portable::HasEmbeddedNul(path)) return ERROR_INVALID_NAME;
    std::vector<wchar_t> buffer(files_detail::kPathChars);
    DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length >= buffer.size()) {
        buffer.resize(length);
        length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    }
    if (length == 0 || length >= buffer.size()) return ERROR_INVALID_NAME;
    std::wstring full(buffer.data(), length);
    const ULONG share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    if (PathIsRootW(full.c_str())) {
        win::UniqueFile root(CreateFileW(full.c_str(), WRITE_DAC, share, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!root) return GetLastError();
        out.reset(root.release());
        return ERROR_SUCCESS;
    }
    while (full.size() > 1 && full.back() == L'\\') full.pop_back();  // "dir\" names dir itself
    const size_t cut = full.find_last_of(L'\\');
    if (cut == std::wstring::npos || cut + 1 == full.size()) return ERROR_INVALID_NAME;
    const std::wstring name = full.substr(cut + 1);
    std::wstring folderPath = full.substr(0, cut);
    if (folderPath.empty() || folderPath.back() == L':') folderPath += L'\\';
    dir_handle::HeldFolder folder;
    if (DWORD e = dir_handle::HeldFolder::OpenRoot(folderPath, folder)) return e;
    dir_handle::HandleFacts facts;
    win::UniqueHandle entry;
    if (DWORD e = folder.OpenEntry(name, WRITE_DAC, share, entry, facts)) return e;
    if (facts.IsLink()) return dir_handle::kErrorLinkRefused;
    out = std::move(entry);
    return ERROR_SUCCESS;
}

}  // namespace

void FileUtils::SetFilePermissionToEveryone(const wchar_t* path) {
    if (!path) return;
    win::UniqueLocal acl = files_detail::EveryoneFullAccessAcl();
    if (!acl) return;
    SECURITY_DESCRIPTOR descriptor;
    if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor, TRUE, static_cast<PACL>(acl.get()), FALSE))
        return;
    // Applied through the handle that was checked, never by name again: a name swapped for a
    // link in between would hand the access list to the link's target. SetKernelObjectSecurity
    // replaces the list as given, as SetFileSecurityW does (no inherited entries are merged in).
    win::UniqueHandle entry;
    if (OpenEntryForDacl(path, entry) != ERROR_SUCCESS) return;
    SetKernelObjectSecurity(entry.get(), DACL_SECURITY_INFORMATION, &descriptor);
}

// Judges by the first two bytes alone. A file with fewer than two bytes, or one without a UTF-16
// mark, gives false, as does one that cannot be opened.
bool FileUtils::IsFileUnicode(const std::string& path) {
    if (portable::HasEmbeddedNul(path)) return false;
    win::UniqueFile file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    unsigned char mark[2];
    DWORD got = 0;
    if (!ReadFile(file.get(), mark, sizeof mark, &got, nullptr) || got != sizeof mark) return false;
    // The first byte becomes the low one, so FF FE gives 0xFEFF (little-endian) and FE FF gives
    // 0xFFFE (big-endian).
    const unsigned value = mark[0] | (mark[1] << 8);
    return value == 0xFEFF || value == 0xFFFE;
}

std::wstring FileUtils::GetUnicodeString(const std::string& path) {
    return Guarded("VxTolvar::FileUtils::GetUnicodeString", std::wstring(), [&] {
        std::string bytes;
        // The first two bytes are taken as the mark and left out of the text whatever they hold,
        // so a file of two bytes or fewer has no text.
        if (!ReadWholeFile(path, bytes) || bytes.size() <= 2) return std::wstring();
        // A big-endian mark (FE FF) means the units that follow are big-endian too.
        const bool bigEndian = static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF;
        // An odd last byte is ignored: 7 bytes leave 5 after the mark, which makes 2 units.
        std::wstring text((bytes.size() - 2) / 2, L'\0');
        for (size_t i = 0; i < text.size(); ++i) {
            const unsigned char a = static_cast<unsigned char>(bytes[2 + 2 * i]);
            const unsigned char b = static_cast<unsigned char>(bytes[3 + 2 * i]);
            // Puts each pair together in the file's byte order: 41 00 after a little-endian mark
            // and 00 41 after a big-endian one both give 0x0041.
            text[i] = static_cast<wchar_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
        }
        return text;
    });
}

// The wide counterpart of the narrow FileSize: -1 tells a failed query apart from an empty file,
// which gives 0.
int64 FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return static_cast<int64>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

bool FileExists(const std::wstring& path) { return FileUtils::FileExists(path); }
bool FileExists(const std::string& path) { return FileUtils::FileExists(path); }
bool CreateDir(const std::wstring& path) { return FileUtils::CreateDirectoryW(path); }

}  // namespace VxTolvar
