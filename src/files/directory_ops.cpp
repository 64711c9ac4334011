#include "tolvar/files/directory_ops.h"

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "core/text_convert.h"
#include "core/win_handles.h"
#include "files/dir_handle.h"
#include "files/files_internal.h"
#include "files/pure/file_rules.h"
#include "files/pure/path_rules.h"
#include "tolvar/core/safe_string.h"
#include "tolvar/files/file_primitives.h"

namespace VxTolvar {

namespace {

constexpr DWORD kCopyChunk = 65536;

std::atomic<files_detail::TreeWalkHook> treeWalkHook{nullptr};

void BeforeOpening(const std::wstring& name) {
    if (files_detail::TreeWalkHook hook = treeWalkHook.load()) hook(name);
}

using dir_handle::ChildEntry;
using dir_handle::HandleFacts;
using dir_handle::HeldFolder;

// Rights of a folder the delete walk holds: it is listed, its children are opened relative
// to it, and it is deleted through the same handle once empty.
constexpr ACCESS_MASK kDeleteFolderRights = DELETE | FILE_WRITE_ATTRIBUTES;
// Entries are opened for delete alone; other openers may share them as they like.
constexpr ULONG kEntryShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Whether read-only entries are made writable before they go.
enum class ReadOnly { Keep, Clear };

// Deletes one entry that is not walked into (a file, or a link of any kind) through its own
// handle. A link goes only when its handle is the link itself: under Wine the handle of a
// Linux folder link is its target (the listing alone shows the link), and a file link cannot
// be told from its target except by the handle's name, which the open checks. Either way the
// entry then stays, and nothing outside the tree is touched.
bool DeleteEntry(const HeldFolder& parent, const ChildEntry& entry, ReadOnly readOnly) {
    BeforeOpening(entry.name);
    win::UniqueHandle handle;
    HandleFacts facts;
    const ACCESS_MASK rights = DELETE | (readOnly == ReadOnly::Clear ? FILE_WRITE_ATTRIBUTES : 0);
    if (!entry.IsLink()) {
        // A plain file: whatever is there now, the handle is that entry itself (a link swapped
        // in is removed as one, an empty folder swapped in goes, a full one refuses).
        if (parent.OpenPlainEntry(entry.name, rights, kEntryShare, handle) != ERROR_SUCCESS) return false;
        if (readOnly == ReadOnly::Clear && (entry.attributes & FILE_ATTRIBUTE_READONLY)) {
            dir_handle::SetAttributesByHandle(handle.get(), FILE_ATTRIBUTE_NORMAL);
        }
        return dir_handle::DeleteByHandle(handle.get()) == ERROR_SUCCESS;
    }
    // A link's own attributes are left alone: on some systems setting them reaches the target.
    if (parent.OpenEntry(entry.name, DELETE, kEntryShare, handle, facts) != ERROR_SUCCESS) return false;
    if (!facts.IsLink()) return false;
    return dir_handle::DeleteByHandle(handle.get()) == ERROR_SUCCESS;
}

// One held folder of the walk and the entries still to visit.
struct Level {
    HeldFolder folder;
    std::vector<ChildEntry> entries;
    size_t next = 0;
};

// Empties the held `top` and deletes it through its handle: folders are held from listing to
// removal, and every entry is reached relative to its held parent, never by a name that could
// lead elsewhere. Iterative, so the depth of a tree costs heap, not stack. True when `top`
// itself was deleted.
bool DeleteHeldTree(HeldFolder top, ReadOnly readOnly) {
    std::vector<Level> stack;
    stack.emplace_back();
    stack.back().folder = std::move(top);
    stack.back().folder.List(stack.back().entries);
    bool topDeleted = false;
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next < level.entries.size()) {
            const ChildEntry& entry = level.entries[level.next++];
            if (!entry.IsFolder() || entry.IsLink()) {
                DeleteEntry(level.folder, entry, readOnly);
                continue;
            }
            BeforeOpening(entry.name);
            HeldFolder child;
            const DWORD opened = level.folder.OpenFolder(entry.name, child, kDeleteFolderRights);
            if (opened == dir_handle::kErrorLinkRefused) {
                // Swapped for a link since the listing: removed as one.
                ChildEntry asLink = entry;
                asLink.attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
                DeleteEntry(level.folder, asLink, readOnly);
                continue;
            }
            if (opened != ERROR_SUCCESS) continue;
            Level below;
            below.folder = std::move(child);
            below.folder.List(below.entries);
            stack.push_back(std::move(below));
            continue;
        }
        if (readOnly == ReadOnly::Clear) dir_handle::SetAttributesByHandle(level.folder.get(), FILE_ATTRIBUTE_NORMAL);
        const bool deleted = dir_handle::DeleteByHandle(level.folder.get()) == ERROR_SUCCESS;
        if (stack.size() == 1) topDeleted = deleted;
        stack.pop_back();  // the handle closes: the folder goes now
    }
    return topDeleted;
}

// The delete of the three tree functions. `path` itself may be a link: it is removed as one
// when its handle is the link (Windows); under Wine, where only its name shows the link, it is
// left, since every call that reaches it there acts on the target.
int DeleteTree(const std::wstring& path, ReadOnly readOnly) {
    HeldFolder top;
    const DWORD opened = HeldFolder::Open(path, top, kDeleteFolderRights);
    if (opened == ERROR_SUCCESS) return DeleteHeldTree(std::move(top), readOnly) ? 1 : 0;
    if (opened != dir_handle::kErrorLinkRefused) return 0;
    win::UniqueHandle link;
    HandleFacts facts;
    DWORD nameAttributes = 0;
    if (dir_handle::OpenPathEntry(path, DELETE, kEntryShare, link, facts, nameAttributes) != ERROR_SUCCESS) return 0;
    if (!facts.IsLink()) return 0;
    return dir_handle::DeleteByHandle(link.get()) == ERROR_SUCCESS ? 1 : 0;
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

// A name beside `target` that no other copy uses at the same time, in the wide form. Its
// suffix makes it longer than the target, so past MAX_PATH it takes the \\?\ form, which
// has no such limit: the temporary fits whenever the target does. "" when the target's full
// path cannot be had.
std::wstring TemporaryNameBeside(const char* target) {
    static std::atomic<unsigned> counter{0};
    const std::wstring wideTarget = text_convert::AnsiToWide(target);
    if (wideTarget.empty()) return L"";
    std::vector<wchar_t> full(files_detail::kPathChars * 2);
    DWORD n = GetFullPathNameW(wideTarget.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0 || n >= full.size()) return L"";
    wchar_t suffix[64];
    std::swprintf(suffix, 64, L".%lx-%x.copying", GetCurrentProcessId(), counter.fetch_add(1));
    std::wstring temporary = std::wstring(full.data(), n) + suffix;
    if (temporary.size() < files_detail::kPathChars) return temporary;
    if (temporary.compare(0, 2, L"\\\\") == 0) {
        if (temporary.compare(0, 4, L"\\\\?\\") == 0) return temporary;  // the long form already
        if (temporary.compare(0, 4, L"\\\\.\\") == 0) return L"";
        return L"\\\\?\\UNC\\" + temporary.substr(2);
    }
    return L"\\\\?\\" + temporary;
}

int CopyWithSecurity(const char* source, const char* target, SECURITY_ATTRIBUTES* attributes) {
    if (!source || !target || !FileExists(source)) return 0;
    if (SamePath(source, target)) return 0;
    win::UniqueFile in(CreateFileA(source, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!in) return 0;  // missing or locked: the target stays as it is
    if (SameFile(in.get(), target)) return 0;
    // A read-only target is never replaced (Windows refuses to; Wine's MoveFileEx would).
    const DWORD existing = GetFileAttributesA(target);
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY)) return 0;

    const std::wstring temporary = TemporaryNameBeside(target);
    if (temporary.empty()) return 0;
    win::UniqueFile out(CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE, 0, attributes, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) return 0;
    bool complete = false;
    std::vector<char> buffer;
    try {
        buffer.resize(kCopyChunk);
    } catch (const std::bad_alloc&) {
        buffer.clear();
    }
    if (!buffer.empty()) {
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(in.get(), buffer.data(), kCopyChunk, &got, nullptr)) break;  // incomplete: not a copy
            if (got == 0) {
                complete = true;
                break;
            }
            DWORD written = 0;
            if (!WriteFile(out.get(), buffer.data(), got, &written, nullptr) || written != got) break;
        }
    }
    out.reset();
    in.reset();
    if (!complete ||
        !MoveFileExW(temporary.c_str(), text_convert::AnsiToWide(target).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(temporary.c_str());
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

void files_detail::SetTreeWalkHook(TreeWalkHook hook) { treeWalkHook.store(hook); }

void DeleteDirectory(const wchar_t* path) {
    GuardedVoid("VxTolvar::DeleteDirectory", [&] {
        if (!path || portable::IsRefusedDeleteTreePath(std::wstring(path))) return;
        // Not the shell's delete: it walks by name and through links (under Wine it empties
        // their targets), and costs a dozen directory reads per file there.
        DeleteTree(portable::ExcludeTrailingPathDelimiter(std::wstring(path)), ReadOnly::Clear);
    });
}

int DeleteDeepDirectory(const char* path) {
    return Guarded("VxTolvar::DeleteDeepDirectory", 0, [&] {
        if (!path || portable::IsRefusedDeleteTreePath(std::string(path))) return 0;
        const std::wstring wide = text_convert::AnsiToWide(path);
        if (wide.empty()) return 0;
        return DeleteTree(portable::ExcludeTrailingPathDelimiter(wide), ReadOnly::Keep);
    });
}

int DeleteDeepDirectoryW(const std::wstring& path) {
    return Guarded("VxTolvar::DeleteDeepDirectoryW", 0, [&] {
        if (portable::IsRefusedDeleteTreePath(path)) return 0;
        return DeleteTree(portable::ExcludeTrailingPathDelimiter(path), ReadOnly::Keep);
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

int DeletePathFiles(const std::wstring& path) {
    return Guarded("VxTolvar::DeletePathFiles", 0, [&] {
        if (portable::IsRefusedDeleteTreePath(path)) return 0;
        return DeleteTree(portable::ExcludeTrailingPathDelimiter(path), ReadOnly::Clear);
    });
}

}  // namespace VxTolvar
