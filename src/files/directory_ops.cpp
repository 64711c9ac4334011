/*
 * Deletes, creates and copies files and folder trees, removing links themselves without entering
 * them. The public functions at the end run the helpers above inside a guard, and the deleting
 * ones first refuse unsuitable paths. Two of them recurse through one template for narrow and wide
 * text, DeletePathFiles works with an explicit stack, and DeleteDirectory uses that stack only for
 * trees holding links and the shell otherwise. A copy grows in a temporary file and takes the
 * target's name only once it is complete.
 */
#include "tolvar/files/directory_ops.h"

#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "core/win_handles.h"
#include "files/files_internal.h"
#include "files/pure/file_rules.h"
#include "files/pure/path_rules.h"
#include "tolvar/core/safe_string.h"
#include "tolvar/files/file_primitives.h"

namespace VxTolvar {

namespace {

constexpr DWORD kCopyChunk = 65536;
// FOF_ALLOWUNDO is not among the flags, so the shell deletes for good instead of filling the
// recycle bin.
constexpr FILEOP_FLAGS kShellDeleteFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;

// The narrow and wide Windows calls of the recursive delete.
struct NarrowCalls {
    using String = std::string;
    using FindData = WIN32_FIND_DATAA;
    static HANDLE FindFirst(const String& p, FindData* d) { return FindFirstFileA(p.c_str(), d); }
    static BOOL FindNext(HANDLE h, FindData* d) { return FindNextFileA(h, d); }
    static DWORD Attributes(const String& p) { return GetFileAttributesA(p.c_str()); }
    static BOOL RemoveFolder(const String& p) { return RemoveDirectoryA(p.c_str()); }
    static BOOL RemoveFile(const String& p) { return DeleteFileA(p.c_str()); }
};
struct WideCalls {
    using String = std::wstring;
    using FindData = WIN32_FIND_DATAW;
    static HANDLE FindFirst(const String& p, FindData* d) { return FindFirstFileW(p.c_str(), d); }
    static BOOL FindNext(HANDLE h, FindData* d) { return FindNextFileW(h, d); }
    static DWORD Attributes(const String& p) { return GetFileAttributesW(p.c_str()); }
    static BOOL RemoveFolder(const String& p) { return RemoveDirectoryW(p.c_str()); }
    static BOOL RemoveFile(const String& p) { return DeleteFileW(p.c_str()); }
};

// The narrow '.' compares correctly with either character type. "." and ".." match, while "..." is
// too long and ".a" fails on its second character.
template <typename String>
bool IsDotOrDotDot(const String& name) {
    return name.size() <= 2 && !name.empty() && name[0] == '.' && (name.size() == 1 || name[1] == '.');
}

// A link is removed as what it shows itself as, never entered and never changed through (its
// attributes are left alone: setting them may reach the target).
template <typename Calls>
BOOL RemoveLink(const typename Calls::String& path, DWORD attributes) {
    // RemoveDirectory takes away a junction or a folder link and DeleteFile a file link; the
    // link's own directory flag tells which call will accept it.
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? Calls::RemoveFolder(path) : Calls::RemoveFile(path);
}

// Works depth first, because RemoveDirectory accepts only an empty folder. Results of the inner
// deletions are not looked at: whatever stays behind keeps its folder from being empty, so the
// removals above it fail too and the outermost call returns 0. Unlike DeleteWithoutRecursion, it
// clears no attributes beforehand.
template <typename Calls>
int DeleteDeep(const typename Calls::String& path) {
    using String = typename Calls::String;
    const DWORD own = Calls::Attributes(path);
    if (own != INVALID_FILE_ATTRIBUTES && portable::IsLinkEntry(own)) return RemoveLink<Calls>(path, own);
    typename Calls::FindData entry;
    String pattern = path;
    // Appended character by character because the string may be narrow or wide, and one literal
    // would fit only one of them.
    for (char c : std::string("\\*.*")) pattern += static_cast<typename String::value_type>(c);
    win::UniqueFind find(Calls::FindFirst(pattern, &entry));
    if (find) {
        do {
            const String name = entry.cFileName;
            if (IsDotOrDotDot(name)) continue;
            String child = path;
            child += static_cast<typename String::value_type>('\\');
            child += name;
            // Has to come before the directory test: a junction carries both flags and would
            // otherwise be entered, and its target emptied.
            if (portable::IsLinkEntry(entry.dwFileAttributes)) {
                RemoveLink<Calls>(child, entry.dwFileAttributes);
            } else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                DeleteDeep<Calls>(child);
            } else {
                Calls::RemoveFile(child);
            }
        } while (Calls::FindNext(find.get(), &entry));
    }
    // An open search handle keeps the folder in use, so it is closed before the folder is removed.
    find.reset();
    return Calls::RemoveFolder(path);
}

// One folder's step of DeletePathFiles: its files (and links) go, its subfolders are appended
// to `toEmpty`; the number appended, 0 also when the folder cannot be listed.
size_t DeleteFiles(const std::wstring& folder, std::vector<std::wstring>& toEmpty) {
    const std::wstring base = portable::IncludeTrailingPathDelimiter(folder);
    WIN32_FIND_DATAW entry;
    win::UniqueFind find(FindFirstFileW((base + L"*.*").c_str(), &entry));
    if (!find) return 0;
    size_t appended = 0;
    do {
        const std::wstring name = entry.cFileName;
        if (IsDotOrDotDot(name)) continue;
        const std::wstring child = base + name;
        if (portable::IsLinkEntry(entry.dwFileAttributes)) {
            RemoveLink<WideCalls>(child, entry.dwFileAttributes);
        } else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Queued for the caller instead of entered, so a deep tree costs heap memory and not
            // call stack.
            toEmpty.push_back(child);
            ++appended;
        } else {
            // Windows refuses to delete a read-only file, so the attributes are cleared first.
            SetFileAttributesW(child.c_str(), 0);
            DeleteFileW(child.c_str());
        }
    } while (FindNextFileW(find.get(), &entry));
    if (!files_detail::CloseFind(find)) LogInfo("VxTolvar::DeleteFiles", "FindClose failed");
    return appended;
}

// Suppose the path holds a and c, and a holds b. The first pass stacks a and c; c comes off the
// top, has no subfolders and is removed. Then a stacks b and moves to emptied, b is removed, a
// follows from emptied, and the path itself goes last. The result is that of this last removal, so
// it is 0 if anything inside could not be deleted.
int DeleteWithoutRecursion(const std::wstring& path) {
    const DWORD own = GetFileAttributesW(path.c_str());
    if (own != INVALID_FILE_ATTRIBUTES && portable::IsLinkEntry(own)) return RemoveLink<WideCalls>(path, own);
    std::vector<std::wstring> toEmpty;
    std::vector<std::wstring> emptied;  // still holding subfolders when they were emptied
    DeleteFiles(path, toEmpty);
    while (!toEmpty.empty()) {
        const std::wstring folder = toEmpty.back();
        toEmpty.pop_back();
        if (DeleteFiles(folder, toEmpty) > 0) {
            emptied.push_back(folder);
        } else {
            SetFileAttributesW(folder.c_str(), 0);
            RemoveDirectoryW(folder.c_str());
        }
    }
    while (!emptied.empty()) {  // children were added after their parents: they go first
        SetFileAttributesW(emptied.back().c_str(), 0);
        RemoveDirectoryW(emptied.back().c_str());
        emptied.pop_back();
    }
    SetFileAttributesW(path.c_str(), 0);
    return RemoveDirectoryW(path.c_str());
}

// True when `path` is a link or a reparse point lies anywhere below it (links not entered).
bool TreeHoldsLinks(const std::wstring& path) {
    const DWORD own = GetFileAttributesW(path.c_str());
    // A missing path, like a plain file below, counts as free of links, so DeleteDirectory hands
    // both to the shell.
    if (own == INVALID_FILE_ATTRIBUTES) return false;
    if (portable::IsLinkEntry(own)) return true;
    if (!(own & FILE_ATTRIBUTE_DIRECTORY)) return false;
    WIN32_FIND_DATAW entry;
    // The handle closes on each way out, so a finished check does not hold any folder open when
    // the delete begins.
    win::UniqueFind find(FindFirstFileW((portable::IncludeTrailingPathDelimiter(path) + L"*").c_str(), &entry));
    if (!find) return false;
    do {
        const std::wstring name = entry.cFileName;
        if (IsDotOrDotDot(name)) continue;
        if (portable::IsLinkEntry(entry.dwFileAttributes)) return true;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            TreeHoldsLinks(portable::IncludeTrailingPathDelimiter(path) + name))
            return true;
    } while (FindNextFileW(find.get(), &entry));
    return false;
}

// Compares resolved paths as text without regard to case, so "x\..\B.txt" and "b.TXT" match. A
// path that cannot be resolved or does not fit the buffer counts as different; SameFile then
// compares the files themselves.
bool SamePath(const char* a, const char* b) {
    char fullA[files_detail::kPathChars];
    char fullB[files_detail::kPathChars];
    DWORD na = GetFullPathNameA(a, files_detail::kPathChars, fullA, nullptr);
    DWORD nb = GetFullPathNameA(b, files_detail::kPathChars, fullB, nullptr);
    if (na == 0 || nb == 0 || na >= files_detail::kPathChars || nb >= files_detail::kPathChars) return false;
    return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, fullA, static_cast<int>(na), fullB, static_cast<int>(nb)) ==
           CSTR_EQUAL;
}

// The open source and an existing target are one file (the same path spelt otherwise, a hard
// link, a short name).
bool SameFile(HANDLE source, const char* target) {
    // Asks for attributes only, because CopyWithSecurity already holds the source open without
    // sharing. If the target is that same file, a request for its data would be refused and the
    // match would be missed.
    win::UniqueFile other(CreateFileA(target, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!other) return false;
    BY_HANDLE_FILE_INFORMATION a;
    BY_HANDLE_FILE_INFORMATION b;
    if (!GetFileInformationByHandle(source, &a) || !GetFileInformationByHandle(other.get(), &b)) return false;
    // A file index is unique only within its volume, so the volume serial number has to agree as
    // well.
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

// A name beside `target` that no other copy uses at the same time.
std::string TemporaryNameBeside(const char* target) {
    // The process id keeps processes apart and the counter keeps the calls within one apart: in
    // process 0x1a2c the first copy to out.txt uses out.txt.1a2c-0.copying. The counter is atomic
    // so that two threads cannot draw the same number.
    static std::atomic<unsigned> counter{0};
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%lx-%x.copying", GetCurrentProcessId(), counter.fetch_add(1));
    return std::string(target) + suffix;
}

// Returns 1 only after the finished copy has taken the target's name. On a failure before that, an
// existing target keeps its old content.
int CopyWithSecurity(const char* source, const char* target, SECURITY_ATTRIBUTES* attributes) {
    if (!source || !target || !FileExists(source)) return 0;
    if (SamePath(source, target)) return 0;
    // Share mode 0 stops others from opening the source for writing during the copy, so the copy
    // shows one state of the file.
    win::UniqueFile in(CreateFileA(source, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!in) return 0;  // missing or locked: the target stays as it is
    if (SameFile(in.get(), target)) return 0;
    // A read-only target is never replaced (Windows refuses to; Wine's MoveFileEx would).
    const DWORD existing = GetFileAttributesA(target);
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY)) return 0;

    const std::string temporary = TemporaryNameBeside(target);
    // A file beside the target is on the same volume, so the last step can be a plain rename.
    // CREATE_NEW fails rather than overwrite a file that already has this name. The security
    // attributes take effect here, at creation, and the file keeps them when renamed.
    win::UniqueFile out(CreateFileA(temporary.c_str(), GENERIC_READ | GENERIC_WRITE, 0, attributes, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) return 0;
    bool complete = false;
    std::vector<char> buffer;
    // Caught here so that control still reaches the clean-up below; an exception leaving the
    // function would leave the temporary file on disk.
    try {
        buffer.resize(kCopyChunk);
    } catch (const std::bad_alloc&) {
        buffer.clear();
    }
    if (!buffer.empty()) {
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(in.get(), buffer.data(), kCopyChunk, &got, nullptr)) break;  // incomplete: not a copy
            // A successful read of zero bytes marks the end of the file. A source of 70000 bytes
            // gives reads of 65536, 4464 and 0; an empty source is complete on the first pass.
            if (got == 0) {
                complete = true;
                break;
            }
            DWORD written = 0;
            if (!WriteFile(out.get(), buffer.data(), got, &written, nullptr) || written != got) break;
        }
    }
    // The temporary file was opened without sharing, so it could be neither renamed nor deleted
    // while this handle is open.
    out.reset();
    in.reset();
    if (!complete || !MoveFileExA(temporary.c_str(), target, MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(temporary.c_str());
        return 0;
    }
    return 1;
}

// For "C:\a\b" the parts are "C:", "a" and "b", and built grows through "C:\", "C:\a\" and
// "C:\a\b\". Levels that exist are passed over, so the attributes apply only to folders made here.
// When one level fails, those made before it remain.
int CreateDeep(const char* path, SECURITY_ATTRIBUTES* attributes) {
    if (!path) return 0;
    if (DirectoryExists(path)) return 1;
    if (portable::IsRefusedCreateTreePath(path)) return 0;
    // strtok_s writes NULs into the text it splits, so it gets a copy; a path too long for the
    // buffer is refused.
    char copy[files_detail::kPathChars];
    if (VxSafe::strcpy_s(copy, sizeof copy, path) != 0) return 0;
    std::string built;
    char* context = nullptr;
    for (char* part = VxSafe::strtok_s(copy, "\\", &context); part; part = VxSafe::strtok_s(nullptr, "\\", &context)) {
        built += part;
        built += '\\';
        if (!DirectoryExists(built) && !CreateDirectoryA(built.c_str(), attributes)) return 0;
    }
    return 1;
}

}  // namespace

// Reports nothing: the shell's result is dropped and its messages are switched off, so a caller
// that needs certainty has to look at the folder afterwards.
void DeleteDirectory(const wchar_t* path) {
    GuardedVoid("VxTolvar::DeleteDirectory", [&] {
        if (!path || portable::IsRefusedDeleteTreePath(std::wstring(path))) return;
        // The shell's delete walks through links (under Wine it empties their targets), so a
        // tree holding any is deleted by the walk that leaves links' targets alone.
        if (TreeHoldsLinks(path)) {
            DeleteWithoutRecursion(path);
            return;
        }
        std::wstring from = path;
        from.append(2, L'\0');  // the list ends with an empty name
        SHFILEOPSTRUCTW operation = {};
        operation.wFunc = FO_DELETE;
        operation.pFrom = from.c_str();
        operation.fFlags = kShellDeleteFlags;
        SHFileOperationW(&operation);
    });
}

int DeleteDeepDirectory(const char* path) {
    return Guarded("VxTolvar::DeleteDeepDirectory", 0, [&] {
        if (!path || portable::IsRefusedDeleteTreePath(std::string(path))) return 0;
        return DeleteDeep<NarrowCalls>(std::string(path));
    });
}

int DeleteDeepDirectoryW(const std::wstring& path) {
    return Guarded("VxTolvar::DeleteDeepDirectoryW", 0, [&] {
        if (portable::IsRefusedDeleteTreePath(path)) return 0;
        return DeleteDeep<WideCalls>(path);
    });
}

int CreateDeepDirectory(const char* path, SECURITY_ATTRIBUTES* attributes) {
    return Guarded("VxTolvar::CreateDeepDirectory", 0, [&] { return CreateDeep(path, attributes); });
}

int CopyFileWithSecurityAttr(const char* source, const char* target, SECURITY_ATTRIBUTES* attributes) {
    return Guarded("VxTolvar::CopyFileWithSecurityAttr", 0, [&] { return CopyWithSecurity(source, target, attributes); });
}

void GetFolderAllFile(const std::wstring& folder, std::vector<std::wstring>& files) {
    GuardedVoid("VxTolvar::GetFolderAllFile",
                [&] { files_detail::ListFolderFiles(folder, files, "VxTolvar::GetFolderAllFile"); });
}

// Clears the attributes of files and folders as it goes, so read-only content is deleted too,
// unlike with DeleteDeepDirectoryW. Nonzero means that the folder itself is gone.
int DeletePathFiles(const std::wstring& path) {
    return Guarded("VxTolvar::DeletePathFiles", 0, [&] {
        if (portable::IsRefusedDeleteTreePath(path)) return 0;
        return DeleteWithoutRecursion(portable::ExcludeTrailingPathDelimiter(path));
    });
}

}  // namespace VxTolvar
