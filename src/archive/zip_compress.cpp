#include <direct.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <set>
#include <vector>

#include <unzip.h>

#include "archive/pure/extract_path.h"
#include "archive/zip_internal.h"
#include "core/log.h"
#include "core/win_handles.h"
#include "tolvar/archive/zip_helper.h"

using VxTolvar::LogError;
using VxTolvar::LogInfo;
namespace archive = VxTolvar::archive;
namespace portable = VxTolvar::portable;
namespace win = VxTolvar::win;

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

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueCFile = std::unique_ptr<std::FILE, CloseFile>;

std::string Ansi(const std::wstring& wide) {
    std::string ansi;
    archive::WideToAnsiExact(wide, ansi);
    return ansi;
}

// One extraction: the archive, where it goes, and what has been decided so far.
struct Extraction {
    unzFile archive = nullptr;
    std::string targetAnsi;  // with its trailing "\" (empty when none was given)
    std::string targetUtf8;  // "" when the target has no exact UTF-16 form
    const char* password = nullptr;
    SECURITY_ATTRIBUTES* attributes = nullptr;
    portable::ExtractedEntries entries;
    std::set<std::wstring> safeFolders;  // checked to be plain folders (no links) during this run
};

// Creates a folder and its missing parents, as minizip's sample extractor does: every leading
// part is made in turn and existing ones are passed over.
void MakeExtractDir(const std::wstring& pathIn) {
    if (pathIn.empty()) return;
    std::wstring path = pathIn;
    if (path.back() == L'/' || path.back() == L'\\') path.pop_back();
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

// The folders an entry passes through below the target, and the entry's own path: none may be
// a link (a link made earlier inside the target could point anywhere).
std::string LinkOnTheWay(Extraction& run, const portable::EntryDecision& decision) {
    std::string path = portable::WithTrailingSeparator(run.targetUtf8);
    for (size_t i = 0; i < decision.parts.size(); ++i) {
        if (i) path += '\\';
        path += decision.parts[i];
        const std::wstring wide = archive::Utf8ToWide(path);
        if (run.safeFolders.count(wide)) continue;
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) break;  // nothing there yet: nothing deeper either
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return "the path goes through a link (" + path + ")";
        if (i + 1 < decision.parts.size() && (attributes & FILE_ATTRIBUTE_DIRECTORY)) run.safeFolders.insert(wide);
    }
    return {};
}

// Deletes and re-creates the file with the caller's security attributes when there are any,
// then opens it for writing. Null (errno set) when it cannot be opened.
std::FILE* CreateOutSingleFile(const std::wstring& path, SECURITY_ATTRIBUTES* attributes) {
    if (attributes) {
        DeleteFileW(path.c_str());
        win::UniqueFile created(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, attributes, CREATE_ALWAYS,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    return _wfopen(path.c_str(), L"wb");
}

// Creation and last-write time from the entry's MS-DOS stamp (local time); last access stays.
void SetEntryTimes(std::FILE* file, unsigned long dosStamp) {
    FILETIME stamp;
    if (!archive::DosStampToFileTime(dosStamp, stamp)) return;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle != INVALID_HANDLE_VALUE) SetFileTime(handle, &stamp, nullptr, &stamp);
}

int ReadFailure(int code) {
    LogError(kExtractingFile, "DoExtractCurFile error ", code, " with zipfile in unzReadCurrentFile");
    return code;
}

int ExtractingFile(Extraction& run, const unz_file_info64& info, const std::wstring& path,
                   const std::wstring& folder) {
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

    if (!folder.empty() && !run.safeFolders.count(folder)) {
        MakeExtractDir(folder);
        run.safeFolders.insert(folder);
    }
    UniqueCFile output(CreateOutSingleFile(path, run.attributes));
    if (!output) {
        const int error = errno;
        unzCloseCurrentFile(run.archive);
        return error;
    }
    // The pieces stay 8 KiB; the stream gathers them into fewer, larger writes.
    std::setvbuf(output.get(), nullptr, _IOFBF, archive::kStreamBufferSize);
    const std::string pathAnsi = Ansi(path);
    LogInfo(kExtractingFile, "DoExtractCurFile extracting: ", pathAnsi);

    int failure = 0;
    ZPOS64_T written = 0;
    for (;;) {
        const int got = unzReadCurrentFile(run.archive, buffer.get(), static_cast<unsigned>(archive::kCopyBufferSize));
        if (got < 0) {
            failure = ReadFailure(got);
            break;
        }
        if (got == 0) break;
        if (std::fwrite(buffer.get(), 1, static_cast<size_t>(got), output.get()) != static_cast<size_t>(got)) {
            LogError(kExtractingFile, "DoExtractCurFile error in writing extracted file");
            failure = kWriteError;
            break;
        }
        written += static_cast<ZPOS64_T>(got);
    }
    // The last pieces reach the disk only at the flush, so a full disk shows up there. The time
    // stamps are set once nothing more is written, through the open handle.
    if (failure == 0 && std::fflush(output.get()) != 0) {
        LogError(kExtractingFile, "DoExtractCurFile error in writing extracted file");
        failure = kWriteError;
    }
    if (failure == 0) SetEntryTimes(output.get(), info.dosDate);
    if (std::fclose(output.release()) != 0 && failure == 0) {
        LogError(kExtractingFile, "DoExtractCurFile error in writing extracted file");
        failure = kWriteError;
    }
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
    // A partly written or damaged file must not be left looking complete.
    DeleteFileW(path.c_str());
    return failure;
}

int Refuse(const std::string& name, const std::string& reason) {
    LogError(kDoExtractCurFile, "DoExtractCurFile refused entry ", archive::VisibleName(name), ": ", reason);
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

    std::string name = stored;  // ANSI
    if (info.flag & kFlagUtf8Name) {
        std::wstring wide;
        if (!archive::Utf8ToWideExact(stored, wide)) return Refuse(stored, "the name is flagged UTF-8 but is not");
        if (!archive::WideToAnsiExact(wide, name))
            return Refuse(stored, "the name cannot be written in the ANSI code page");
    }
    const size_t joined = run.targetAnsi.size() + name.size();
    if (joined > archive::kMaxPathBytes) {
        LogError(kDoExtractCurFile, "cat path is long than MAX_PATH");
        return kInternalError;
    }
    if (joined == archive::kMaxPathBytes) return ERANGE;  // no room for the NUL

    std::wstring wideName;
    if (!archive::AnsiToWideExact(name, wideName)) return Refuse(name, "the name is not valid ANSI text");
    if (!run.targetAnsi.empty() && run.targetUtf8.empty()) return Refuse(name, "the target folder is not valid ANSI text");
    const portable::EntryDecision decision = portable::DecideEntryPath(run.targetUtf8, archive::WideToUtf8(wideName));
    if (decision.kind == portable::EntryKind::kRefused) return Refuse(name, decision.reason);
    std::string reason = run.entries.Record(decision);
    if (reason.empty()) reason = LinkOnTheWay(run, decision);
    if (!reason.empty()) return Refuse(name, reason);

    const std::wstring path = archive::Utf8ToWide(decision.path);
    if (decision.kind == portable::EntryKind::kFolder) {
        MakeExtractDir(path);
        LogInfo(kDoExtractCurFile, "DoExtractCurFile creating directory: ", name);
        return 0;
    }
    const std::wstring folder = path.substr(0, path.find_last_of(L"\\/"));
    return ExtractingFile(run, info, path, folder);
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
        std::wstring wideTarget;
        if (archive::AnsiToWideExact(run.targetAnsi, wideTarget)) run.targetUtf8 = archive::WideToUtf8(wideTarget);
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
