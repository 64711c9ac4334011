#include "files/dir_handle.h"

#include <winternl.h>

#include <utility>

#include "files/pure/path_rules.h"

namespace VxTolvar {
namespace dir_handle {

namespace {

using NtCreateFileFn = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                        ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using RtlNtStatusToDosErrorFn = ULONG(NTAPI*)(NTSTATUS);

struct Ntdll {
    NtCreateFileFn createFile = nullptr;
    RtlNtStatusToDosErrorFn toWin32 = nullptr;
};

const Ntdll& NtCalls() {
    static const Ntdll calls = [] {
        Ntdll n;
        HMODULE module = GetModuleHandleW(L"ntdll.dll");  // always loaded
        if (module) {
            n.createFile = reinterpret_cast<NtCreateFileFn>(reinterpret_cast<void*>(GetProcAddress(module, "NtCreateFile")));
            n.toWin32 = reinterpret_cast<RtlNtStatusToDosErrorFn>(
                reinterpret_cast<void*>(GetProcAddress(module, "RtlNtStatusToDosError")));
        }
        return n;
    }();
    return calls;
}

constexpr ULONG kNtOptions = FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT;
constexpr DWORD kNameInfoChars = 512;
constexpr DWORD kListBufferBytes = 64 * 1024;

// A single path element: no separator, no stream, no NUL, not "." or "..".
bool IsPlainName(const std::wstring& name) {
    if (name.empty() || name == L"." || name == L"..") return false;
    // UNICODE_STRING counts bytes in 16 bits.
    if (name.size() > 32767) return false;
    for (wchar_t c : name) {
        if (c == L'\\' || c == L'/' || c == L':' || c == L'\0') return false;
    }
    return true;
}

// NtCreateFile relative to `root`; the result as a Win32 error code, `created` from the status block.
DWORD CreateRelative(HANDLE root, const std::wstring& name, ACCESS_MASK access, ULONG share, ULONG disposition,
                     ULONG options, DWORD attributes, win::UniqueHandle& out, bool* created = nullptr) {
    const Ntdll& nt = NtCalls();
    if (!nt.createFile || !nt.toWin32) return ERROR_PROC_NOT_FOUND;
    if (!IsPlainName(name)) return ERROR_INVALID_NAME;
    UNICODE_STRING text;
    text.Buffer = const_cast<PWSTR>(name.c_str());
    text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, root, nullptr);
    IO_STATUS_BLOCK io = {};
    HANDLE handle = nullptr;
    const NTSTATUS status = nt.createFile(&handle, access | SYNCHRONIZE, &object, &io, nullptr, attributes, share,
                                          disposition, options | kNtOptions, nullptr, 0);
    if (status < 0) return nt.toWin32(status);
    out.reset(handle);
    if (created) *created = io.Information == FILE_CREATED;
    return ERROR_SUCCESS;
}

bool EqualIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() &&
           CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
               CSTR_EQUAL;
}

// The handle is parent\name and not something a link led to.
DWORD CheckIsChild(const std::wstring& parentName, const std::wstring& name, HANDLE child) {
    std::wstring got;
    if (DWORD e = QueryHandleName(child, got)) return e;
    std::wstring expected = parentName;
    if (expected.empty() || expected.back() != L'\\') expected += L'\\';
    expected += name;
    return EqualIgnoringCase(got, expected) ? ERROR_SUCCESS : kErrorNotThisEntry;
}

}  // namespace

DWORD QueryFacts(HANDLE handle, HandleFacts& facts) {
    FILE_ATTRIBUTE_TAG_INFO info = {};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info)) return GetLastError();
    facts.attributes = info.FileAttributes;
    facts.reparseTag = info.ReparseTag;
    return ERROR_SUCCESS;
}

DWORD QueryHandleName(HANDLE handle, std::wstring& name) {
    struct {
        FILE_NAME_INFO info;
        wchar_t more[kNameInfoChars];
    } small;
    if (GetFileInformationByHandleEx(handle, FileNameInfo, &small, sizeof small)) {
        name.assign(small.info.FileName, small.info.FileNameLength / sizeof(wchar_t));
        return ERROR_SUCCESS;
    }
    DWORD error = GetLastError();
    if (error != ERROR_MORE_DATA) return error;
    const DWORD bytes = sizeof(FILE_NAME_INFO) + 32768 * sizeof(wchar_t);
    std::vector<char> buffer(bytes);
    auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
    if (!GetFileInformationByHandleEx(handle, FileNameInfo, info, bytes)) return GetLastError();
    name.assign(info->FileName, info->FileNameLength / sizeof(wchar_t));
    return ERROR_SUCCESS;
}

DWORD DeleteByHandle(HANDLE handle) {
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) ? ERROR_SUCCESS
                                                                                                    : GetLastError();
}

DWORD SetAttributesByHandle(HANDLE handle, DWORD attributes) {
    FILE_BASIC_INFO basic = {};  // zero times: left as they are
    basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) ? ERROR_SUCCESS : GetLastError();
}

DWORD OpenPathEntry(const std::wstring& path, ACCESS_MASK access, ULONG share, win::UniqueHandle& out,
                    HandleFacts& facts, DWORD& nameAttributes) {
    if (path.empty() || path.find(L'\0') != std::wstring::npos) return ERROR_INVALID_NAME;
    nameAttributes = GetFileAttributesW(path.c_str());
    if (nameAttributes == INVALID_FILE_ATTRIBUTES) return GetLastError();
    win::UniqueFile file(CreateFileW(path.c_str(), access | FILE_READ_ATTRIBUTES | SYNCHRONIZE, share, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) return GetLastError();
    win::UniqueHandle handle(file.release());
    if (DWORD e = QueryFacts(handle.get(), facts)) return e;
    out = std::move(handle);
    return ERROR_SUCCESS;
}

DWORD HeldFolder::Adopt(win::UniqueHandle handle, const HandleFacts& facts, HeldFolder& out) {
    if (facts.IsLink()) return kErrorLinkRefused;
    if (!facts.IsFolder()) return ERROR_DIRECTORY;
    std::wstring name;
    if (DWORD e = QueryHandleName(handle.get(), name)) return e;
    out.handle_ = std::move(handle);
    out.name_ = std::move(name);
    return ERROR_SUCCESS;
}

DWORD HeldFolder::Open(const std::wstring& path, HeldFolder& out, ACCESS_MASK rights, ULONG share) {
    win::UniqueHandle handle;
    HandleFacts facts;
    DWORD nameAttributes = 0;
    if (DWORD e = OpenPathEntry(path, kFolderRights | rights, share, handle, facts, nameAttributes)) return e;
    // Under Wine only the name's attributes show a folder link; its handle is the target.
    if (nameAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return kErrorLinkRefused;
    return Adopt(std::move(handle), facts, out);
}

DWORD HeldFolder::OpenRoot(const std::wstring& path, HeldFolder& out, ACCESS_MASK rights, ULONG share) {
    if (path.empty() || path.find(L'\0') != std::wstring::npos) return ERROR_INVALID_NAME;
    win::UniqueFile file(CreateFileW(path.c_str(), kFolderRights | rights, share, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) return GetLastError();
    win::UniqueHandle handle(file.release());
    HandleFacts facts;
    if (DWORD e = QueryFacts(handle.get(), facts)) return e;
    // Opened this way a link has been followed already; a folder that stays a reparse point
    // when opened (a cloud placeholder) is still the root the caller named.
    facts.attributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT);
    return Adopt(std::move(handle), facts, out);
}

DWORD HeldFolder::OpenFolderPath(const std::vector<std::wstring>& elements, HeldFolder& out, bool create) const {
    HeldFolder level;
    const HeldFolder* parent = this;
    if (elements.empty()) return ERROR_INVALID_NAME;
    for (const std::wstring& name : elements) {
        HeldFolder next;
        DWORD e = create ? parent->CreateFolder(name, next) : parent->OpenFolder(name, next);
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_DIRECTORY) e = ERROR_PATH_NOT_FOUND;
        if (e) return e;
        level = std::move(next);
        parent = &level;
    }
    out = std::move(level);
    return ERROR_SUCCESS;
}

DWORD OpenFileBelow(const std::wstring& root, const std::wstring& relative, ACCESS_MASK access, ULONG share,
                    ULONG disposition, win::UniqueHandle& out, bool createFolders, DWORD attributes) {
    std::vector<std::wstring> elements;
    if (!portable::SplitRelativeElements(relative, elements)) return ERROR_INVALID_NAME;
    for (const std::wstring& element : elements) {
        if (!IsPlainName(element)) return ERROR_INVALID_NAME;
    }
    const std::wstring name = elements.back();
    elements.pop_back();
    HeldFolder top;
    if (DWORD e = HeldFolder::OpenRoot(root, top)) return e;
    HeldFolder below;
    const HeldFolder* folder = &top;
    if (!elements.empty()) {
        if (DWORD e = top.OpenFolderPath(elements, below, createFolders)) return e;
        folder = &below;
    }
    return folder->OpenFile(name, access, share, disposition, out, attributes);
}

DWORD HeldFolder::OpenEntry(const std::wstring& name, ACCESS_MASK access, ULONG share, win::UniqueHandle& out,
                            HandleFacts& facts) const {
    win::UniqueHandle handle;
    if (DWORD e = CreateRelative(get(), name, access | FILE_READ_ATTRIBUTES, share, FILE_OPEN, 0, 0, handle)) return e;
    if (DWORD e = CheckIsChild(name_, name, handle.get())) return e;
    if (DWORD e = QueryFacts(handle.get(), facts)) return e;
    out = std::move(handle);
    return ERROR_SUCCESS;
}

DWORD HeldFolder::OpenPlainEntry(const std::wstring& name, ACCESS_MASK access, ULONG share,
                                 win::UniqueHandle& out) const {
    win::UniqueHandle handle;
    if (DWORD e = CreateRelative(get(), name, access, share, FILE_OPEN, 0, 0, handle)) return e;
    if (DWORD e = CheckIsChild(name_, name, handle.get())) return e;
    out = std::move(handle);
    return ERROR_SUCCESS;
}

DWORD HeldFolder::OpenFolder(const std::wstring& name, HeldFolder& out, ACCESS_MASK rights, ULONG share) const {
    win::UniqueHandle handle;
    if (DWORD e = CreateRelative(get(), name, kFolderRights | rights, share, FILE_OPEN, FILE_DIRECTORY_FILE, 0, handle))
        return e;
    if (DWORD e = CheckIsChild(name_, name, handle.get())) return e;
    HandleFacts facts;
    if (DWORD e = QueryFacts(handle.get(), facts)) return e;
    return Adopt(std::move(handle), facts, out);
}

DWORD HeldFolder::CreateFolder(const std::wstring& name, HeldFolder& out, bool* created, ACCESS_MASK rights,
                               ULONG share) const {
    win::UniqueHandle handle;
    bool made = false;
    if (DWORD e = CreateRelative(get(), name, kFolderRights | rights, share, FILE_OPEN_IF, FILE_DIRECTORY_FILE,
                                 FILE_ATTRIBUTE_NORMAL, handle, &made))
        return e;
    if (DWORD e = CheckIsChild(name_, name, handle.get())) return e;
    HandleFacts facts;
    if (DWORD e = QueryFacts(handle.get(), facts)) return e;
    if (DWORD e = Adopt(std::move(handle), facts, out)) return e;
    if (created) *created = made;
    return ERROR_SUCCESS;
}

DWORD HeldFolder::OpenFile(const std::wstring& name, ACCESS_MASK access, ULONG share, ULONG disposition,
                           win::UniqueHandle& out, DWORD attributes) const {
    // An existing entry is opened without changing it, checked, and only then truncated:
    // Wine applies an overwrite disposition to a Linux link's target before anyone can look.
    bool truncate = false;
    bool mayCreate = true;
    switch (disposition) {
        case FILE_CREATE:
        case FILE_OPEN_IF:
            break;
        case FILE_OPEN:
            mayCreate = false;
            break;
        case FILE_OVERWRITE:
            mayCreate = false;
            truncate = true;
            break;
        case FILE_OVERWRITE_IF:
        case FILE_SUPERSEDE:
            truncate = true;
            break;
        default:
            return ERROR_INVALID_PARAMETER;
    }
    const ULONG options = FILE_NON_DIRECTORY_FILE;
    const ACCESS_MASK rights = access | FILE_READ_ATTRIBUTES;
    for (int attempt = 0; attempt < 4; ++attempt) {  // an entry that comes and goes between the two opens
        win::UniqueHandle handle;
        if (mayCreate) {
            bool made = false;
            DWORD e = CreateRelative(get(), name, rights, share, FILE_CREATE, options, attributes, handle, &made);
            if (e == ERROR_SUCCESS) {
                if (DWORD c = CheckIsChild(name_, name, handle.get())) return c;
                out = std::move(handle);
                return ERROR_SUCCESS;
            }
            if (e != ERROR_ALREADY_EXISTS && e != ERROR_FILE_EXISTS) return e;
            if (disposition == FILE_CREATE) return ERROR_FILE_EXISTS;
        }
        DWORD e = CreateRelative(get(), name, rights, share, FILE_OPEN, options, 0, handle);
        if ((e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) && mayCreate) continue;
        if (e) return e;
        if (DWORD c = CheckIsChild(name_, name, handle.get())) return c;
        HandleFacts facts;
        if (DWORD q = QueryFacts(handle.get(), facts)) return q;
        if (facts.IsLink()) return kErrorLinkRefused;
        if (facts.IsFolder()) return ERROR_DIRECTORY;
        if (truncate) {
            FILE_END_OF_FILE_INFO end = {};
            if (!SetFileInformationByHandle(handle.get(), FileEndOfFileInfo, &end, sizeof end)) return GetLastError();
        }
        out = std::move(handle);
        return ERROR_SUCCESS;
    }
    return ERROR_FILE_NOT_FOUND;
}

DWORD HeldFolder::List(std::vector<ChildEntry>& out) const {
    std::vector<char> buffer(kListBufferBytes);
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    for (;;) {
        if (!GetFileInformationByHandleEx(get(), kind, buffer.data(), kListBufferBytes)) {
            const DWORD e = GetLastError();
            return e == ERROR_NO_MORE_FILES ? ERROR_SUCCESS : e;
        }
        kind = FileIdBothDirectoryInfo;
        size_t offset = 0;
        for (;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + offset);
            ChildEntry child;
            child.name.assign(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (child.name != L"." && child.name != L"..") {
                child.attributes = entry->FileAttributes;
                child.size = entry->EndOfFile.QuadPart;
                child.fileId = entry->FileId.QuadPart;
                out.push_back(std::move(child));
            }
            if (entry->NextEntryOffset == 0) break;
            offset += entry->NextEntryOffset;
        }
    }
}

}  // namespace dir_handle
}  // namespace VxTolvar
