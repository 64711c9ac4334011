#include <direct.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <map>
#include <vector>

#include <unzip.h>

#include "archive/extract_log.h"
#include "archive/pure/extract_path.h"
#include "archive/zip_handles.h"
#include "archive/zip_internal.h"
#include "core/log.h"
#include "core/win_handles.h"
#include "files/dir_handle.h"
#include "tolvar/archive/zip_helper.h"

using VxTolvar::LogError;
using VxTolvar::LogInfo;
namespace archive = VxTolvar::archive;
namespace portable = VxTolvar::portable;
namespace win = VxTolvar::win;
namespace dir_handle = VxTolvar::dir_handle;

namespace {

const char kDoExtract[] = "`anonymous-namespace'::DoExtract";
const char kDoExtractCurFile[] = "`anonymous-namespace'::DoExtractCurFile";
const char kExtractingFile[] = "`anonymous-namespace'::ExtractingFile";
const char kMakeExtractDir[] = "`anonymous-namespace'::MakeExtractDir";

constexpr int kInternalError = UNZ_INTERNALERROR;  // -104: the library's own failures
constexpr int kWriteError = -1;
constexpr uLong kFlagEncrypted = 1u << 0;
constexpr uLong kFlagUtf8Name = 1u << 11;
constexpr ZPOS64_T kEncryptionHeaderSize = 12;

std::string Ansi(const std::wstring& wide) {
    std::string ansi;
    archive::WideToAnsiExact(wide, ansi);
    return ansi;
}

// Log lines carry paths in ANSI; one without an ANSI form goes in as it is.
void LogInfoPath(const char* operation, const char* message, const std::wstring& path) {
    std::string ansi;
    if (archive::WideToAnsiExact(path, ansi)) {
        LogInfo(operation, message, ansi);
    } else {
        LogInfo(operation, message, path);
    }
}

// The folders of one extraction, from the target down, each held open (without delete
// sharing, so it cannot be renamed or replaced) from when it is first reached until the
// extraction ends, and each reached relative to its held parent as the folder itself: a link
// in the place of a folder is refused, never entered. Only when very many are held at once
// are the deeper ones let go; they are opened again the same way, relative to a held parent,
// when a later entry needs them.
class HeldTree {
public:
    // Holds the target, making it and its missing parents first.
    DWORD OpenTarget(const std::wstring& target) {
        if (root_.held.valid()) return ERROR_SUCCESS;
        MakeTargetDir(target);
        return archive::OpenCallerFolder(target, root_.held);
    }

    // The held folder of the first `count` parts below the target, each made when missing.
    // On failure `failedAt` is the number of parts that were reached.
    DWORD Reach(const std::vector<std::wstring>& parts, size_t count, const dir_handle::HeldFolder*& out,
                size_t& failedAt) {
        if (held_ > kMaxHeldFolders) {
            for (auto& child : root_.children) Release(*child.second);
            held_ = 0;
        }
        Node* node = &root_;
        for (size_t i = 0; i < count; ++i) {
            std::unique_ptr<Node>& child = node->children[Fold(parts[i])];
            if (!child) child.reset(new Node);
            if (!child->held.valid()) {
                const DWORD error = node->held.CreateFolder(parts[i], child->held);
                if (error != ERROR_SUCCESS) {
                    failedAt = i;
                    return error;
                }
                ++held_;
            }
            node = child.get();
        }
        out = &node->held;
        return ERROR_SUCCESS;
    }

private:
    // Enough for any archive a person makes; past it, handles are let go rather than piling up.
    static constexpr size_t kMaxHeldFolders = 4096;

    struct Node {
        dir_handle::HeldFolder held;
        std::map<std::wstring, std::unique_ptr<Node>> children;  // by the name folded as ASCII
    };

    static std::wstring Fold(const std::wstring& name) {
        std::wstring folded = name;
        for (wchar_t& c : folded) {
            if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
        }
        return folded;
    }
    static void Release(Node& node) {
        for (auto& child : node.children) Release(*child.second);
        node.held.reset();
    }

    // The target is the caller's path: its missing parts are made by name, every leading part
    // in turn, existing ones passed over.
    static void MakeTargetDir(const std::wstring& pathIn) {
        std::wstring path = pathIn;
        while (path.size() > 1 && (path.back() == L'/' || path.back() == L'\\')) path.pop_back();
        if (path.empty() || _wmkdir(path.c_str()) == 0) return;
        for (size_t i = 1; i <= path.size(); ++i) {
            if (i < path.size() && path[i] != L'\\' && path[i] != L'/') continue;
            const std::wstring part = path.substr(0, i);
            if (_wmkdir(part.c_str()) != 0 && errno == ENOENT) {
                LogError(kMakeExtractDir, "MakeExtraDir couldn't create directory ", Ansi(part));
                return;
            }
        }
    }

    Node root_;
    size_t held_ = 0;
};

// One extraction: the archive, where it goes, and what has been decided so far.
struct Extraction {
    unzFile archive = nullptr;
    std::string targetAnsi;    // with its trailing "\" (empty when none was given)
    std::wstring targetWide;   // the same in UTF-16 ("" when it has no exact form)
    std::string targetUtf8;    // "" when the target has no exact UTF-16 form
    const char* password = nullptr;
    SECURITY_ATTRIBUTES* attributes = nullptr;
    portable::ExtractedEntries entries;
    HeldTree folders;
};

// The caller's security descriptor, applied to a file just opened for writing through its
// handle (the file then carries it as one created with it would). A part that cannot be set
// changes nothing else, as a failed create with it would not stop the extraction either.
void ApplySecurity(HANDLE file, const SECURITY_ATTRIBUTES* attributes) {
    if (!attributes || !attributes->lpSecurityDescriptor) return;
    PSECURITY_DESCRIPTOR descriptor = attributes->lpSecurityDescriptor;
    SECURITY_INFORMATION parts = 0;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL acl = nullptr;
    PSID sid = nullptr;
    if (GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted) && present) parts |= DACL_SECURITY_INFORMATION;
    if (GetSecurityDescriptorOwner(descriptor, &sid, &defaulted) && sid) parts |= OWNER_SECURITY_INFORMATION;
    if (GetSecurityDescriptorGroup(descriptor, &sid, &defaulted) && sid) parts |= GROUP_SECURITY_INFORMATION;
    if (parts && !SetKernelObjectSecurity(file, parts, descriptor) && (parts & DACL_SECURITY_INFORMATION))
        SetKernelObjectSecurity(file, DACL_SECURITY_INFORMATION, descriptor);
}

// Creates or replaces the file `name` in `folder` without following a link, for writing,
// deleting (a damaged file is removed through its own handle) and, with a security
// descriptor, changing its security.
DWORD CreateOutSingleFile(const dir_handle::HeldFolder& folder, const std::wstring& name,
                          const SECURITY_ATTRIBUTES* attributes, win::UniqueHandle& file) {
    // With security attributes the file is a new one: an existing plain file of that name is
    // deleted first (through its own handle), so nothing else that shares it (a hard link)
    // is changed. A link in its place is left for the create below to refuse.
    if (attributes) {
        win::UniqueHandle existing;
        dir_handle::HandleFacts facts;
        if (folder.OpenEntry(name, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, existing, facts) ==
                ERROR_SUCCESS &&
            !facts.IsLink() && !facts.IsFolder()) {
            dir_handle::DeleteByHandle(existing.get());
        }
    }
    const bool secured = attributes && attributes->lpSecurityDescriptor;
    const ACCESS_MASK access = GENERIC_WRITE | DELETE;
    DWORD error = folder.OpenFile(name, access | (secured ? WRITE_DAC | WRITE_OWNER : 0), FILE_SHARE_READ,
                                  FILE_OVERWRITE_IF, file);
    if (error == ERROR_ACCESS_DENIED && secured)
        error = folder.OpenFile(name, access | WRITE_DAC, FILE_SHARE_READ, FILE_OVERWRITE_IF, file);
    if (error == ERROR_SUCCESS) ApplySecurity(file.get(), attributes);
    return error;
}

// Creation and last-write time from the entry's MS-DOS stamp (local time); last access stays.
void SetEntryTimes(HANDLE file, unsigned long dosStamp) {
    FILETIME stamp;
    if (archive::DosStampToFileTime(dosStamp, stamp)) SetFileTime(file, &stamp, nullptr, &stamp);
}

bool WriteAll(HANDLE file, const char* data, size_t size) {
    while (size > 0) {
        const DWORD piece = static_cast<DWORD>(size < 0x40000000 ? size : 0x40000000);
        DWORD written = 0;
        if (!WriteFile(file, data, piece, &written, nullptr) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

int ReadFailure(int code) {
    LogError(kExtractingFile, "DoExtractCurFile error ", code, " with zipfile in unzReadCurrentFile");
    return code;
}

int Refuse(const std::string& name, const std::string& reason);

constexpr size_t kTargetItself = static_cast<size_t>(-1);  // the target itself could not be held

// Why a folder or file could not be reached below the target: a link in the way is refused
// as a hostile entry; anything else is the file system's error, as the run-time gives it.
int ReachFailure(Extraction& run, const std::string& name, const std::vector<std::wstring>& parts,
                 size_t reached, DWORD error, bool creatingFile = false) {
    std::wstring path = run.targetWide;
    if (reached != kTargetItself) {
        for (size_t i = 0; i <= reached && i < parts.size(); ++i) path += (i ? L"\\" : L"") + parts[i];
    }
    std::string ansi;
    const bool hasAnsi = archive::WideToAnsiExact(path, ansi);
    if (error == dir_handle::kErrorLinkRefused || error == dir_handle::kErrorNotThisEntry)
        return Refuse(name, "the path goes through a link (" + (hasAnsi ? ansi : archive::WideToUtf8(path)) + ")");
    if (creatingFile) {
        // As when the run-time cannot open the file: its error number, no line of its own.
    } else if (hasAnsi) {
        LogError(kMakeExtractDir, "MakeExtraDir couldn't create directory ", ansi);
    } else {
        LogError(kMakeExtractDir, "MakeExtraDir couldn't create directory ", path);
    }
    return archive::ErrnoFromWin32(error);
}

int ExtractingFile(Extraction& run, const unz_file_info64& info, const std::string& name,
                   const std::vector<std::wstring>& parts) {
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[archive::kCopyBufferSize]);
    if (!buffer) {
        LogError(kExtractingFile, "DoExtractCurFile Error allocating memory");
        return kInternalError;
    }
    // minizip decrypts whatever it is given a password for, so a plain entry read with one
    // would come out scrambled.
    const bool encrypted = (info.flag & kFlagEncrypted) != 0;
    // minizip refuses unknown methods, except bzip2 (it is built without it): that entry's data
    // would come out undecoded and never CRC-checked, so it is refused here as the others are.
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) {
        LogError(kExtractingFile, "DoExtractCurFile error ", UNZ_BADZIPFILE,
                 " with zipfile in unzOpenCurrentFilePassword");
        return UNZ_BADZIPFILE;
    }
    int code = unzOpenCurrentFilePassword(run.archive, encrypted ? run.password : nullptr);
    if (code != UNZ_OK) {
        LogError(kExtractingFile, "DoExtractCurFile error ", code, " with zipfile in unzOpenCurrentFilePassword");
        return code;
    }
    // A stored entry's data are its bytes: more of them than the declared size is a lie.
    if (info.compression_method == 0 &&
        info.compressed_size != info.uncompressed_size + (encrypted ? kEncryptionHeaderSize : 0)) {
        unzCloseCurrentFile(run.archive);
        return ReadFailure(UNZ_BADZIPFILE);
    }

    // The file is created in its held folder, by its own name: no name is looked up twice,
    // and an existing link in its place is refused, never written through.
    const dir_handle::HeldFolder* folder = nullptr;
    size_t reached = kTargetItself;
    DWORD error = run.folders.OpenTarget(run.targetWide);
    if (error == ERROR_SUCCESS) error = run.folders.Reach(parts, parts.size() - 1, folder, reached);
    win::UniqueHandle output;
    bool creatingFile = false;
    if (error == ERROR_SUCCESS) {
        reached = parts.size() - 1;
        creatingFile = true;
        error = CreateOutSingleFile(*folder, parts.back(), run.attributes, output);
    }
    if (error != ERROR_SUCCESS) {
        unzCloseCurrentFile(run.archive);
        return ReachFailure(run, name, parts, reached, error, creatingFile);
    }
    std::wstring path = run.targetWide;
    for (size_t i = 0; i < parts.size(); ++i) path += (i ? L"\\" : L"") + parts[i];
    LogInfoPath(kExtractingFile, archive::kExtractingLog, path);

    // The pieces stay 8 KiB; they are gathered into fewer, larger writes.
    std::vector<char> pending;
    pending.reserve(archive::kStreamBufferSize);
    int failure = 0;
    ZPOS64_T written = 0;
    for (;;) {
        const int got = unzReadCurrentFile(run.archive, buffer.get(), static_cast<unsigned>(archive::kCopyBufferSize));
        if (got < 0) {
            failure = ReadFailure(got);
            break;
        }
        if (got == 0) break;
        pending.insert(pending.end(), buffer.get(), buffer.get() + got);
        if (pending.size() >= archive::kStreamBufferSize) {
            if (!WriteAll(output.get(), pending.data(), pending.size())) {
                LogError(kExtractingFile, "DoExtractCurFile error in writing extracted file");
                failure = kWriteError;
                break;
            }
            pending.clear();
        }
        written += static_cast<ZPOS64_T>(got);
    }
    if (failure == 0 && !WriteAll(output.get(), pending.data(), pending.size())) {
        LogError(kExtractingFile, "DoExtractCurFile error in writing extracted file");
        failure = kWriteError;
    }
    // The time stamps are set once nothing more is written.
    if (failure == 0) SetEntryTimes(output.get(), info.dosDate);
    // Data that end before the declared size are never CRC-checked by minizip.
    if (failure == 0 && written != info.uncompressed_size) failure = ReadFailure(UNZ_BADZIPFILE);
    if (failure == 0) {
        code = unzCloseCurrentFile(run.archive);
        if (code == UNZ_OK) return 0;
        LogError(kExtractingFile, "DoExtractCurFile error ", code, " with zipfile in unzCloseCurrentFile");
        failure = code;
    } else {
        unzCloseCurrentFile(run.archive);
    }
    // A partly written or damaged file must not be left looking complete; it goes through its
    // own handle, so nothing else of that name can be hit.
    dir_handle::DeleteByHandle(output.get());
    return failure;
}

int Refuse(const std::string& name, const std::string& reason) {
    LogError(kDoExtractCurFile, archive::kRefusedEntryLog, archive::VisibleName(name), ": ", reason);
    return kInternalError;
}

int DoExtractCurFile(Extraction& run) {
    char nameBuffer[archive::kNameBufferSize + 1] = {};
    unz_file_info64 info;
    int code = unzGetCurrentFileInfo64(run.archive, &info, nameBuffer, archive::kNameBufferSize, nullptr, 0,
                                       nullptr, 0);
    if (code != UNZ_OK) {
        LogError(kDoExtractCurFile, "DoExtractCurFile error ", code, " with zipfile in unzGetCurrentFileInfo");
        return code;
    }
    // A name that did not fit the buffer arrives cut short, and would name another file.
    if (info.size_filename >= archive::kNameBufferSize) {
        LogError(kDoExtractCurFile, "cat path is long than MAX_PATH");
        return kInternalError;
    }
    const std::string stored(nameBuffer, info.size_filename);  // NULs included

    // The name as text: UTF-8 when flagged so (and valid), ANSI otherwise. A UTF-8 name is
    // written under its exact Unicode form, whether or not the ANSI code page has one.
    std::wstring wideName;
    std::string name;  // for the log lines: ANSI when the name has an ANSI form
    bool hasAnsi = true;
    if ((info.flag & kFlagUtf8Name) && archive::Utf8ToWideExact(stored, wideName)) {
        hasAnsi = archive::WideToAnsiExact(wideName, name);
        if (!hasAnsi) name = stored;
    } else {
        name = stored;
        if (!archive::AnsiToWideExact(name, wideName)) return Refuse(name, "the name is not valid ANSI text");
    }
    const size_t joined =
        hasAnsi ? run.targetAnsi.size() + name.size() : run.targetWide.size() + wideName.size();
    if (joined > archive::kMaxPathBytes) {
        LogError(kDoExtractCurFile, "cat path is long than MAX_PATH");
        return kInternalError;
    }
    if (joined == archive::kMaxPathBytes) return ERANGE;  // no room for the NUL

    if (!run.targetAnsi.empty() && run.targetUtf8.empty()) return Refuse(name, "the target folder is not valid ANSI text");
    const portable::EntryDecision decision = portable::DecideEntryPath(run.targetUtf8, archive::WideToUtf8(wideName));
    if (decision.kind == portable::EntryKind::kRefused) return Refuse(name, decision.reason);
    const std::string reason = run.entries.Record(decision);
    if (!reason.empty()) return Refuse(name, reason);

    std::vector<std::wstring> parts;
    for (const std::string& part : decision.parts) parts.push_back(archive::Utf8ToWide(part));
    if (decision.kind == portable::EntryKind::kFolder) {
        const dir_handle::HeldFolder* folder = nullptr;
        size_t reached = kTargetItself;
        DWORD error = run.folders.OpenTarget(run.targetWide);
        if (error == ERROR_SUCCESS) error = run.folders.Reach(parts, parts.size(), folder, reached);
        if (error != ERROR_SUCCESS) {
            const int code = ReachFailure(run, name, parts, reached, error);
            // As when a folder cannot be made by name: logged, and the entry counts as done.
            if (code == kInternalError) return code;
        }
        LogInfo(kDoExtractCurFile, archive::kCreatingDirectoryLog, name);
        return 0;
    }
    return ExtractingFile(run, info, name, parts);
}

// Entries whose data overlap: each one may be honest about its size, yet a small archive of
// many entries sharing one stretch of deflated data inflates to many times its size (and the
// data of one entry can hide in another's). Each entry's data start after its local header
// (opened raw: nothing inflated or decrypted) and take its compressed size. "" when none
// overlap (or the directory cannot be walked: the extraction then reports that itself).
std::string OverlappingEntries(unzFile archive, ZPOS64_T count) {
    struct Span {
        ZPOS64_T start;
        ZPOS64_T end;
        std::string name;
    };
    std::vector<Span> spans;
    for (ZPOS64_T i = 0; i < count; ++i) {
        char name[archive::kNameBufferSize + 1] = {};
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(archive, &info, name, archive::kNameBufferSize, nullptr, 0, nullptr, 0) != UNZ_OK)
            break;
        int method = 0;
        int level = 0;
        if (unzOpenCurrentFile2(archive, &method, &level, 1) == UNZ_OK) {
            const ZPOS64_T start = unzGetCurrentFileZStreamPos64(archive);
            unzCloseCurrentFile(archive);
            // A zip64 field can claim a size near 2^64: the end must not wrap around below the start.
            const ZPOS64_T end = info.compressed_size > ~start ? ~ZPOS64_T{0} : start + info.compressed_size;
            if (info.compressed_size > 0) spans.push_back({start, end, name});
        }
        if (i + 1 < count && unzGoToNextFile(archive) != UNZ_OK) break;
    }
    unzGoToFirstFile(archive);
    std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    for (size_t i = 1; i < spans.size(); ++i) {
        if (spans[i].start < spans[i - 1].end) return spans[i - 1].name + " and " + spans[i].name;
    }
    return {};
}

int DoExtract(Extraction& run) {
    unz_global_info64 global;
    int code = unzGetGlobalInfo64(run.archive, &global);
    if (code != UNZ_OK) {
        LogError(kDoExtract, "DoExtract error ", code, " with zipfile in unzGetGlobalInfo");
        return kInternalError;
    }
    archive::LogEntryCountDisagreement(run.archive, global.number_entry, kDoExtract, "DoExtract");
    const std::string overlap = OverlappingEntries(run.archive, global.number_entry);
    if (!overlap.empty()) {
        LogError(kDoExtract, "DoExtract refused the archive: the data of entries ", overlap, " overlap");
        return kInternalError;
    }
    for (ZPOS64_T i = 0; i < global.number_entry; ++i) {
        code = DoExtractCurFile(run);
        if (code != 0) return code;
        if (i + 1 < global.number_entry) {
            code = unzGoToNextFile(run.archive);
            if (code != UNZ_OK) {
                LogError(kDoExtract, "DoExtract error ", code, " with zipfile in unzGoToNextFile");
                return code;
            }
        }
    }
    return 0;
}

}  // namespace

bool ZipCompress::UnCompress(const char* zipPath, const char* targetFolder, const char* password,
                             SECURITY_ATTRIBUTES* attributes) {
    return VxTolvar::Guarded("ZipCompress::UnCompress", false, [&] {
        if (!zipPath || !targetFolder) return false;
        win::UniqueUnzip archive(unzOpen(zipPath));
        if (!archive) return false;
        if (!password) LogInfo("ZipCompress::UnCompress", "securityValue is empty");

        Extraction run;
        run.archive = archive.get();
        run.targetAnsi = portable::WithTrailingSeparator(targetFolder);
        if (archive::AnsiToWideExact(run.targetAnsi, run.targetWide) && run.targetWide.find(L'\0') == std::wstring::npos)
            run.targetUtf8 = archive::WideToUtf8(run.targetWide);
        run.password = password;
        run.attributes = attributes;
        if (DoExtract(run) != 0) return false;
        return unzClose(archive.release()) == UNZ_OK;
    });
}

bool ZipCompress::GetFileList(const char* zipPath, std::vector<std::string>& names) {
    return VxTolvar::Guarded("ZipCompress::GetFileList", false, [&] {
        names.clear();
        if (!zipPath) return false;
        win::UniqueUnzip archive(unzOpen(zipPath));
        if (!archive) return false;
        unz_global_info64 global;
        if (unzGetGlobalInfo64(archive.get(), &global) != UNZ_OK) return false;
        if (global.number_entry == 0) return true;  // the end record alone: nothing to list
        archive::LogEntryCountDisagreement(archive.get(), global.number_entry, "ZipCompress::GetFileList", "GetFileList");
        for (;;) {
            char name[archive::kNameBufferSize + 1] = {};
            unz_file_info64 info;
            if (unzGetCurrentFileInfo64(archive.get(), &info, name, archive::kNameBufferSize, nullptr, 0, nullptr,
                                        0) != UNZ_OK) {
                return false;
            }
            const std::string entry = name;
            if (entry.empty()) {
                LogError("ZipCompress::GetFileList", "Current file info is empty");
            } else if (entry[0] != '.' && entry.back() != '/' && entry.back() != '\\') {
                names.push_back(entry);
            }
            if (unzGoToNextFile(archive.get()) != UNZ_OK) return true;
        }
    });
}

bool ZipCompress::ZipingFiles(std::list<std::string>& paths, std::string& zipPath) {
    return VxTolvar::Guarded("ZipCompress::ZipingFiles", false, [&] {
        ZipHelper zip;
        for (const std::string& path : paths) {
            WIN32_FILE_ATTRIBUTE_DATA data;
            if (GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) &&
                !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                zip.AddFile(path, "");
            }
        }
        return zip.ToZip(zipPath);
    });
}

VxTolvar::int64 ZipCompress::GetZipFileSize(const std::string& path) {
    return VxTolvar::Guarded("ZipCompress::GetZipFileSize", static_cast<std::int64_t>(0), [&] {
        // The 32-bit size form: a file of 2 GiB or more counts as a failed stat, as it would in
        // a run-time that refuses the overflow, instead of a size cut to 32 bits (msvcrt's
        // _stat cuts it, which gives negative or much too small sizes).
        struct _stat64 status;
        int result = _stat64(path.c_str(), &status);
        if (result == 0 && status.st_size > 0x7FFFFFFF) result = -1;
        if (result != 0) {
            LogError("ZipCompress::GetZipFileSize", "stat failed: ", result, " error: ", GetLastError());
            return static_cast<std::int64_t>(0);
        }
        return static_cast<std::int64_t>(status.st_size);
    });
}
