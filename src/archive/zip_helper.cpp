#include "tolvar/archive/zip_helper.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <zip.h>
#include <unzip.h>

#include "archive/zip_handles.h"
#include "archive/zip_internal.h"
#include "core/layout_check.h"
#include "core/log.h"
#include "core/win_handles.h"
#include "tolvar/files/file_info.h"

using VxTolvar::LogError;
using VxTolvar::LogInfo;
namespace archive = VxTolvar::archive;
namespace win = VxTolvar::win;
namespace dir_handle = VxTolvar::dir_handle;

namespace {

// unique_ptr calls its deleter only for a non-null pointer, so a failed _wfopen never reaches
// fclose, which does not accept null.
struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueCFile = std::unique_ptr<std::FILE, CloseFile>;

// The file information canonicaliser works on UTF-8; the recorded paths are ANSI. Going
// through UTF-16 both ways keeps a path with characters beyond ASCII the same path (handed
// over as it is, such a path would not be valid UTF-8 and its file would be left out).
bool CanonicalAnsiPath(const std::string& path, std::wstring& canonical) {
    std::wstring wide;
    // A NUL inside the path is refused here because the file calls further on take NUL-terminated
    // strings and would open whatever the shorter path names.
    if (!archive::AnsiToWideExact(path, wide) || wide.find(L'\0') != std::wstring::npos) return false;
    std::string utf8;
    if (!FileInfo::CanonicalizeFilePath(archive::WideToUtf8(wide), utf8)) return false;
    canonical = archive::Utf8ToWide(utf8);
    return !canonical.empty();
}

// The entry name derived from a full path: after the last "\", else after the last "/".
std::string OwnName(const std::string& path) {
    // The slash counts only when there is no backslash at all: "C:/a\b.txt" gives "b.txt", but
    // "C:\a/b.txt" gives "a/b.txt".
    size_t cut = path.find_last_of('\\');
    if (cut == std::string::npos) cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The buffer must hold at least kCopyBufferSize bytes. An empty recordedName means that the entry
// is named after the last part of the path.
void Write(zipFile archive, const std::string& path, const std::string& recordedName, char* buffer) {
    static const char kOp[] = "ZipHelper::Write";
    if (path.size() > MAX_PATH) return;
    std::wstring canonical;
    if (!CanonicalAnsiPath(path, canonical)) return;
    UniqueCFile input(_wfopen(canonical.c_str(), L"rb"));
    if (!input) return;
    // The pieces stay 8 KiB; the stream fetches them in fewer, larger reads.
    std::setvbuf(input.get(), nullptr, _IOFBF, archive::kStreamBufferSize);

    zip_fileinfo info = {};
    // When the lookup below finds nothing, the size stays 0 and the date stays unset, and the file
    // is still packed, without zip64 fields.
    ULONGLONG size = 0;
    WIN32_FIND_DATAW found;
    win::UniqueFind find(FindFirstFileW(canonical.c_str(), &found));
    if (find) {
        info.dosDate = archive::FileTimeToDosStamp(found.ftLastWriteTime);
        // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301, which is above
        // the limit below and turns zip64 on.
        size = (static_cast<ULONGLONG>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    }
    const std::string name = recordedName.empty() ? OwnName(path) : recordedName;
    // Files of 4 GiB and more need the zip64 fields in their local header.
    const int zip64 = size >= 0xFFFFFFFFull ? 1 : 0;
    // The negative window size asks for raw deflate data without the zlib header, as the zip
    // format stores it.
    if (zipOpenNewFileInZip3_64(archive, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr,
                                0, zip64) != ZIP_OK) {
        return;
    }
    for (;;) {
        // A file of 20000 bytes comes in pieces of 8192, 8192 and 3616, then a read of 0 ends the
        // loop. A short piece is normal at the end of the file, so it counts as an error only when
        // the end was not reached.
        const size_t got = std::fread(buffer, 1, archive::kCopyBufferSize, input.get());
        if (got < archive::kCopyBufferSize && !std::feof(input.get())) {
            LogError(kOp, "error occurred in reading ", path);
        }
        if (got == 0) break;
        if (zipWriteInFileInZip(archive, buffer, static_cast<unsigned>(got)) < 0) {
            LogError(kOp, "error occurred in writing ", path, " in the zipfile");
            break;
        }
    }
    input.reset();
    // Reached after a failed write too: the open entry has to be finished before the next one can
    // be started in the same archive.
    zipCloseFileInZip(archive);
}

}  // namespace

ZipHelper::ZipHelper() = default;
ZipHelper::~ZipHelper() = default;

// A null name adds nothing, while an empty one is kept and resolved later in Write. Adding the
// same path again replaces its earlier entry name.
ZipHelper& ZipHelper::AddFile(const std::string& path, const char* nameInZip) {
    VxTolvar::GuardedVoid("ZipHelper::AddFile", [&] {
        if (!path.empty() && nameInZip) files_[path] = nameInZip;
    });
    return *this;
}

namespace {

// Records the files below the held `folder` (its path `path`, ending with a separator). Every
// entry is reached through the held folder as the entry itself: a link, to a folder or to a
// file, is passed over, so nothing outside the folder gets into the archive. A name without
// an ANSI form is passed over too (the recorded paths are ANSI, and it could not be opened
// under any of them).
void AddHeldDir(ZipHelper& zip, const dir_handle::HeldFolder& folder, const std::string& path,
                const std::string& prefix) {
    std::vector<dir_handle::ChildEntry> children;
    if (folder.List(children) != ERROR_SUCCESS) return;  // an entry that cannot be listed ends the walk
    for (const dir_handle::ChildEntry& child : children) {
        if (child.IsLink()) continue;
        std::string name;
        if (!archive::WideToAnsiExact(child.name, name) || name.find('\0') != std::string::npos) continue;
        const std::string full = path + name;
        if (child.IsFolder()) {
            dir_handle::HeldFolder sub;
            if (folder.OpenFolder(child.name, sub) == ERROR_SUCCESS) AddHeldDir(zip, sub, full + "\\", prefix);
            continue;
        }
        // The listing does not show every file link (Wine shows one as a plain file): the
        // entry opened as itself tells.
        win::UniqueHandle entry;
        dir_handle::HandleFacts facts;
        if (folder.OpenEntry(child.name, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             entry, facts) != ERROR_SUCCESS ||
            facts.IsLink() || facts.IsFolder()) {
            continue;
        }
        const size_t cut = prefix.size() < full.size() ? prefix.size() : full.size();
        zip.AddFile(full, full.substr(cut).c_str());
    }
}

}  // namespace

ZipHelper& ZipHelper::AddDir(const std::string& folderIn, const char* prefixIn) {
    static const char kOp[] = "ZipHelper::AddDir";
    VxTolvar::GuardedVoid(kOp, [&] {
        if (folderIn.empty()) return;
        std::string folder = folderIn;
        if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
        const std::string prefix = prefixIn ? prefixIn : folder;
        std::wstring wide;
        if (!archive::AnsiToWideExact(folder, wide) || wide.find(L'\0') != std::wstring::npos) return;
        dir_handle::HeldFolder held;
        if (archive::OpenCallerFolder(wide, held) != ERROR_SUCCESS) return;
        AddHeldDir(*this, held, folder, prefix);
    });
    return *this;
}

// True means that the archive was created and closed without error, not that every recorded file
// is in it. With nothing recorded, no archive is created. The map is kept, so a second call packs
// the same list again.
bool ZipHelper::ToZip(const std::string& zipPath) {
    static const char kOp[] = "ZipHelper::ToZip";
    return VxTolvar::Guarded(kOp, false, [&] {
        if (files_.empty()) return false;
        win::UniqueZip archive(zipOpen(zipPath.c_str(), APPEND_STATUS_CREATE));
        if (!archive) {
            LogError(kOp, "error occurred opening ", zipPath);
            return false;
        }
        std::vector<char> buffer(archive::kCopyBufferSize, '\0');
        for (const auto& file : files_) Write(archive.get(), file.first, file.second, buffer.data());
        // zipClose writes the central directory, without which the archive cannot be read, so its
        // result decides the outcome. The handle is released first so that the owner does not
        // close it a second time.
        if (zipClose(archive.release(), nullptr) != ZIP_OK) {
            LogError(kOp, "error occurred in closing ", zipPath);
            return false;
        }
        return true;
    });
}

bool ZipHelper::GetZipFileNameList(const std::string& zipPath, std::vector<std::string>& names) {
    static const char kOp[] = "ZipHelper::GetZipFileNameList";
    return VxTolvar::Guarded(kOp, false, [&] {
        win::UniqueUnzip archive(unzOpen(zipPath.c_str()));
        if (!archive) {
            LogError(kOp, "GetZipFileNameList unzOpen fail: ", zipPath);
            return false;
        }
        int code = unzGoToFirstFile(archive.get());
        if (code == UNZ_END_OF_LIST_OF_FILE) return true;  // the end record alone: no entries
        if (code != UNZ_OK) {
            LogError(kOp, "GetZipFileNameList unzGoToFirstFile fail: ", zipPath);
            return false;
        }
        unz_global_info64 global;
        if (unzGetGlobalInfo64(archive.get(), &global) == UNZ_OK)
            archive::LogEntryCountDisagreement(archive.get(), global.number_entry, kOp, "GetZipFileNameList");
        while (code == UNZ_OK) {
            // One byte more than minizip is told: a name that fills the buffer gets no NUL.
            char name[archive::kNameBufferSize + 1] = {};
            unz_file_info64 info;
            code = unzGetCurrentFileInfo64(archive.get(), &info, name, archive::kNameBufferSize, nullptr, 0,
                                           nullptr, 0);
            if (code != UNZ_OK) {
                LogError(kOp, "GetZipFileNameList unzGetCurrentFileInfo fail: ", zipPath);
                break;
            }
            names.emplace_back(name);
            code = unzGoToNextFile(archive.get());
        }
        return code == UNZ_END_OF_LIST_OF_FILE;
    });
}

// ---- the binary layout callers were built against (x64) ----

struct ZipHelperLayout {
    using FileMap = std::map<std::string, std::string>;
    TOLVAR_LAYOUT_BEGIN
    TOLVAR_FIELD(ZipHelper, files_, FileMap, 0);
    TOLVAR_SIZE(ZipHelper, 48);
    TOLVAR_LAYOUT_END
};
