#include "tolvar/files/file_primitives.h"

#include <winioctl.h>

#include <cstring>
#include <vector>

#include "core/log.h"
#include "core/module_file_name.h"
#include "core/pure/command_line.h"
#include "core/text_convert.h"
#include "core/win_handles.h"
#include "files/pure/file_rules.h"
#include "files/pure/path_rules.h"

namespace VxTolvar {

namespace {

constexpr DWORD kMessageChars = 256;        // the message buffer of SysErrorMessage
constexpr DWORD kCurrentPathChars = 1024;   // the first try of GetCurrentPath
constexpr DWORD kReparseBufferBytes = 16384;  // MAXIMUM_REPARSE_DATA_BUFFER_SIZE
// No insert arguments are passed, so FORMAT_MESSAGE_IGNORE_INSERTS is needed: it leaves sequences
// such as %1 in the text, where the call would otherwise look for arguments that are not there.
constexpr DWORD kMessageFlags =
    FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY;

std::vector<std::wstring> ProcessArguments() {
    return portable::SplitProcessArguments(GetCommandLineW());
}

// The read call returns the length without the terminator on success, but the needed size with the
// terminator when the buffer is too small. A folder of 1500 characters makes the first call return
// 1501; the buffer grows to 1501, and the second call returns 1500, which passes the test.
template <typename String>
String CurrentPath(DWORD (WINAPI* read)(DWORD, typename String::value_type*)) {
    // The first try uses the usual 1024-character buffer; a longer folder is read again into
    // a buffer of the size the call asked for, instead of returning what the buffer held.
    String buffer(kCurrentPathChars, typename String::value_type());
    DWORD length = read(static_cast<DWORD>(buffer.size()), &buffer[0]);
    if (length >= buffer.size()) {
        buffer.assign(length, typename String::value_type());
        length = read(static_cast<DWORD>(buffer.size()), &buffer[0]);
        // Another thread can switch to a longer folder between the two calls. The result is then
        // empty rather than a partial path.
        if (length >= buffer.size()) return String();
    }
    // Zero means the call failed. It is caught here so that a failure stays an empty string and
    // does not go on to the delimiter step.
    if (length == 0) return String();
    // The zero characters that pad the buffer must go first, or the delimiter would be added
    // behind them instead of right after the folder name.
    buffer.resize(length);
    return portable::IncludeTrailingPathDelimiter(buffer);
}

// One of the two paths is expected to be non-null, and the wide one wins. CREATE_ALWAYS empties a
// file that already exists, while OPEN_EXISTING fails when there is none. Failure is
// INVALID_HANDLE_VALUE, not null.
HANDLE OpenWithMode(const portable::OpenMode& mode, const wchar_t* widePath, const char* narrowPath) {
    const DWORD disposition = mode.create ? CREATE_ALWAYS : OPEN_EXISTING;
    if (widePath) return CreateFileW(widePath, mode.access, mode.share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    return CreateFileA(narrowPath, mode.access, mode.share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

template <typename String>
void* Open(const String& path, unsigned int mode) {
    const portable::OpenMode decoded = portable::DecodeOpenMode(mode);
    // A refused mode, or a path the call would read shorter than it is, never reaches Windows.
    if (!decoded.valid || portable::HasEmbeddedNul(path)) return INVALID_HANDLE_VALUE;
    // The choice has to be made at compile time: in a plain if, both branches would be compiled,
    // and a narrow path does not convert to the wide parameter.
    if constexpr (sizeof(typename String::value_type) == sizeof(wchar_t)) {
        return OpenWithMode(decoded, path.c_str(), nullptr);
    } else {
        return OpenWithMode(decoded, nullptr, path.c_str());
    }
}

// INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so without the first test
// a missing path would pass as a folder.
bool IsFolder(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

DWORD Attributes(const std::string& path) { return GetFileAttributesA(path.c_str()); }
DWORD Attributes(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }

DWORD Attributes(const char* path) { return GetFileAttributesA(path); }
DWORD Attributes(const wchar_t* path) { return GetFileAttributesW(path); }
BOOL MakeFolder(const char* path) { return CreateDirectoryA(path, nullptr); }
BOOL MakeFolder(const wchar_t* path) { return CreateDirectoryW(path, nullptr); }

// Every level of the chain is a prefix of `path`: the first `length` characters, read through
// a NUL put in place for the call. No level is copied, so a deep path costs linear time.
// No Windows path is longer (the \\?\ form included): a longer level neither exists nor can be
// made, and is not handed to a call that would only spend time refusing it.
constexpr size_t kLongestPath = 32767;

template <typename String, typename Call>
auto AtPrefix(String& path, size_t length, Call call) {
    const auto saved = path[length];
    path[length] = typename String::value_type();
    auto result = call(path.c_str());
    path[length] = saved;
    return result;
}

// Finds the deepest level that exists, then creates the missing ones downwards: the levels
// and results of the recursive rule (drop one trailing ""; done at an existing folder, at a
// root that equals its own ExtractFilePath, or at an empty parent), without its recursion.
template <typename String>
bool Force(String path) {
    if (path.empty() || portable::HasEmbeddedNul(path)) return false;
    std::vector<size_t> missing;  // lengths of the levels to create, deepest first
    size_t length = path.size();
    bool baseExists = false;
    for (;;) {
        if (length > 0 && path[length - 1] == '\\') --length;
        if (length == 0) {  // the root of the current drive
            baseExists = IsFolder(Attributes(String(1, '\\')));
            break;
        }
        if (length <= kLongestPath && IsFolder(AtPrefix(path, length, [](auto p) { return Attributes(p); }))) {
            baseExists = true;
            break;
        }
        size_t cut = length;  // ExtractFilePath: up to and including the last "\" or ":"
        while (cut > 0 && path[cut - 1] != '\\' && path[cut - 1] != ':') --cut;
        // A drive ("C:") or a text that still ends with "\" names nothing to create.
        if (cut == length) {
            baseExists = IsFolder(AtPrefix(path, length, [](auto p) { return Attributes(p); }));
            break;
        }
        missing.push_back(length);
        if (cut == 0) {
            baseExists = true;
            break;
        }
        length = cut;
    }
    if (!baseExists) return false;
    for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
        if (*level > kLongestPath) return false;
        AtPrefix(path, *level, [](auto p) { return MakeFolder(p); });
        // What exists afterwards decides: a short relative name counts only once it is there,
        // and a folder another process made meanwhile counts as well.
        if (!IsFolder(AtPrefix(path, *level, [](auto p) { return Attributes(p); }))) return false;
    }
    return true;
}

// Looks up the system text for an error code. The result is empty when the code has no text or the
// text does not fit the buffer, so callers cannot tell these two cases apart.
template <typename String>
String SystemMessage(unsigned int code) {
    using Char = typename String::value_type;
    Char buffer[kMessageChars] = {};
    DWORD length;
    if constexpr (sizeof(Char) == sizeof(wchar_t)) {
        length = FormatMessageW(kMessageFlags, nullptr, code, 0, buffer, kMessageChars, nullptr);
    } else {
        length = FormatMessageA(kMessageFlags, nullptr, code, 0, buffer, kMessageChars, nullptr);
    }
    // The length does not count the terminator, so a complete message is shorter than the buffer.
    // The string is then built from that length and not by searching for a terminator.
    if (length == 0 || length >= kMessageChars) return String();
    return portable::TrimSystemMessage(String(buffer, length), kMessageChars);
}

}  // namespace

// ---- command line and messages ------------------------------------------------------------

int ParamCount() {
    // The program name is not counted: "app.exe a b" splits into three words and gives 2. The test
    // for zero words keeps the unsigned size from wrapping when 1 is taken off.
    return Guarded("VxTolvar::ParamCount", 0, [] {
        const size_t words = ProcessArguments().size();
        return words == 0 ? 0 : static_cast<int>(words - 1);
    });
}

std::string ParamStr(int index) {
    return Guarded("VxTolvar::ParamStr", std::string(), [&] {
        if (index < 0) return std::string();
        if (index == 0) return ModuleFileName<char>(GetModuleFileNameA);
        const std::vector<std::wstring> words = ProcessArguments();
        if (static_cast<size_t>(index) >= words.size()) return std::string();
        return text_convert::ToNarrow(words[static_cast<size_t>(index)], CP_ACP);
    });
}

// Replaces the caller's string and returns a reference to that same string. A code without a
// message therefore clears what the string held before.
std::string& SysErrorMessage(unsigned int code, std::string& text) {
    GuardedVoid("VxTolvar::SysErrorMessage", [&] { text = SystemMessage<std::string>(code); });
    return text;
}
std::string SysErrorMessageA(unsigned int code) {
    return Guarded("VxTolvar::SysErrorMessageA", std::string(), [&] { return SystemMessage<std::string>(code); });
}
std::wstring& SysErrorMessage(unsigned int code, std::wstring& text) {
    GuardedVoid("VxTolvar::SysErrorMessage", [&] { text = SystemMessage<std::wstring>(code); });
    return text;
}
std::wstring SysErrorMessageW(unsigned int code) {
    return Guarded("VxTolvar::SysErrorMessageW", std::wstring(), [&] { return SystemMessage<std::wstring>(code); });
}

// ---- path strings -------------------------------------------------------------------------

int LastDelimiter(const char* delimiters, const std::string& s) {
    // The null test has to come before the guarded call, since building a std::string from a null
    // pointer is undefined behaviour. Null gives the same -1 that is passed as the fallback.
    if (!delimiters) return -1;
    return Guarded("VxTolvar::LastDelimiter", -1, [&] { return portable::LastDelimiter(std::string(delimiters), s); });
}
int LastDelimiter(const wchar_t* delimiters, const std::wstring& s) {
    if (!delimiters) return -1;
    return Guarded("VxTolvar::LastDelimiter", -1, [&] { return portable::LastDelimiter(std::wstring(delimiters), s); });
}
bool IsPathDelimiter(const std::string& s, int index) { return portable::IsPathDelimiter(s, index); }
bool IsPathDelimiter(const std::wstring& s, int index) { return portable::IsPathDelimiter(s, index); }

// From here to ChangeFileExt the path rules themselves live in portable; the wrappers add the
// guard, with an empty string as the fallback value.
std::string IncludeTrailingPathDelimiter(const std::string& s) {
    return Guarded("VxTolvar::IncludeTrailingPathDelimiter", std::string(),
                   [&] { return portable::IncludeTrailingPathDelimiter(s); });
}
std::wstring IncludeTrailingPathDelimiter(const std::wstring& s) {
    return Guarded("VxTolvar::IncludeTrailingPathDelimiter", std::wstring(),
                   [&] { return portable::IncludeTrailingPathDelimiter(s); });
}
std::string ExcludeTrailingPathDelimiter(const std::string& s) {
    return Guarded("VxTolvar::ExcludeTrailingPathDelimiter", std::string(),
                   [&] { return portable::ExcludeTrailingPathDelimiter(s); });
}
std::wstring ExcludeTrailingPathDelimiter(const std::wstring& s) {
    return Guarded("VxTolvar::ExcludeTrailingPathDelimiter", std::wstring(),
                   [&] { return portable::ExcludeTrailingPathDelimiter(s); });
}
std::string ExtractFilePath(const std::string& path) {
    return Guarded("VxTolvar::ExtractFilePath", std::string(), [&] { return portable::ExtractFilePath(path); });
}
std::wstring ExtractFilePath(const std::wstring& path) {
    return Guarded("VxTolvar::ExtractFilePath", std::wstring(), [&] { return portable::ExtractFilePath(path); });
}
std::string ExtractFileName(const std::string& path) {
    return Guarded("VxTolvar::ExtractFileName", std::string(), [&] { return portable::ExtractFileName(path); });
}
std::wstring ExtractFileName(const std::wstring& path) {
    return Guarded("VxTolvar::ExtractFileName", std::wstring(), [&] { return portable::ExtractFileName(path); });
}
std::string ChangeFileExt(const std::string& name, const std::string& ext) {
    return Guarded("VxTolvar::ChangeFileExt", std::string(), [&] { return portable::ChangeFileExt(name, ext); });
}
std::wstring ChangeFileExt(const std::wstring& name, const std::wstring& ext) {
    return Guarded("VxTolvar::ChangeFileExt", std::wstring(), [&] { return portable::ChangeFileExt(name, ext); });
}

// The folder goes through IncludeTrailingPathDelimiter, so a file name can be appended directly.
// An empty result means that the folder could not be read, and should be tested for before
// appending.
std::string GetCurrentPathA() {
    return Guarded("VxTolvar::GetCurrentPathA", std::string(), [] { return CurrentPath<std::string>(GetCurrentDirectoryA); });
}
std::wstring GetCurrentPathW() {
    return Guarded("VxTolvar::GetCurrentPathW", std::wstring(),
                   [] { return CurrentPath<std::wstring>(GetCurrentDirectoryW); });
}

// A name cut to the usual 260 characters would name another file, so a longer one is read whole.
std::string GetModuleNameA(HINSTANCE module) {
    return Guarded("VxTolvar::GetModuleNameA", std::string(),
                   [&] { return ModuleFileName<char>(GetModuleFileNameA, module); });
}
std::wstring GetModuleNameW(HINSTANCE module) {
    return Guarded("VxTolvar::GetModuleNameW", std::wstring(),
                   [&] { return ModuleFileName<wchar_t>(GetModuleFileNameW, module); });
}

// ---- file handles ---------------------------------------------------------------------------

void* FileOpen(const std::string& path, unsigned int mode) { return Open(path, mode); }
// The caller owns the returned handle and gives it back through FileClose. A failed open must be
// recognised by comparing with INVALID_HANDLE_VALUE; a null test would miss it.
void* FileOpen(const std::wstring& path, unsigned int mode) { return Open(path, mode); }
// Creation takes the same route as opening, with a fixed mode. Whether an existing file is
// replaced depends on the create flag that DecodeOpenMode returns for this value.
void* FileCreate(const std::string& path) { return Open(path, 0xFFFFu); }
void* FileCreate(const std::wstring& path) { return Open(path, 0xFFFFu); }

// The handle is closed when the local owner goes out of scope, so it must not be used or closed
// again after this call.
void FileClose(void* handle) {
    // The caller hands the handle over; its owner closes it.
    win::UniqueFile owned(static_cast<HANDLE>(handle));
}

// The origin is passed on unchanged, so it has to be FILE_BEGIN, FILE_CURRENT or FILE_END. The
// result is the new position counted from the start of the file, which is never negative, so -1
// can only mean failure.
int64 FileSeek(void* handle, int64 offset, int origin) {
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER position;
    if (!SetFilePointerEx(static_cast<HANDLE>(handle), distance, &position, static_cast<DWORD>(origin))) return -1;
    return position.QuadPart;
}

int FileSeek(void* handle, int offset, int origin) {
    // SetFilePointer without a high part must fail for a position beyond 32 bits, but Wine
    // moves there and returns the low part; the target is therefore checked before moving.
    const HANDLE file = static_cast<HANDLE>(handle);
    // The base is the position that the offset counts from. It stays zero for FILE_BEGIN, and an
    // unknown origin is refused below.
    LARGE_INTEGER base;
    base.QuadPart = 0;
    if (origin == FILE_CURRENT) {
        LARGE_INTEGER zero;
        zero.QuadPart = 0;
        // Moving by zero from the current position leaves the file where it is and reports that
        // position.
        if (!SetFilePointerEx(file, zero, &base, FILE_CURRENT)) return -1;
    } else if (origin == FILE_END) {
        if (!GetFileSizeEx(file, &base)) return -1;
    } else if (origin != FILE_BEGIN) {
        return -1;
    }
    // The sum is made in 64 bits, so it cannot overflow an int. At position 100 an offset of -30
    // gives 70, while -130 gives -30 and is refused with the file position unchanged.
    const int64 target = base.QuadPart + offset;
    // The limit itself, 0xFFFFFFFF, is excluded because it would be returned as -1 and look like a
    // failure.
    if (target < 0 || target >= static_cast<int64>(INVALID_SET_FILE_POINTER)) return -1;
    LARGE_INTEGER position;
    position.QuadPart = target;
    if (!SetFilePointerEx(file, position, nullptr, FILE_BEGIN)) return -1;
    // Targets from 2147483648 upwards come back as negative numbers; a caller gets the position by
    // reading the result as a DWORD. Just -1 is reserved for failure.
    return static_cast<int>(static_cast<DWORD>(target));
}

// The result can be smaller than count near the end of a file, and 0 at the end itself. The buffer
// must have room for count bytes.
int FileRead(void* handle, void* buffer, unsigned int count) {
    DWORD got = 0;
    if (!ReadFile(static_cast<HANDLE>(handle), buffer, count, &got, nullptr)) return -1;
    return static_cast<int>(got);
}

int FileWrite(void* handle, const void* buffer, unsigned int count) {
    DWORD written = 0;
    if (!WriteFile(static_cast<HANDLE>(handle), buffer, count, &written, nullptr)) {
        // Gives the rest of the time slice to other ready threads before the failure is reported;
        // the write is not tried again.
        Sleep(0);
        return -1;
    }
    return static_cast<int>(written);
}

// ---- files and folders by name ---------------------------------------------------------------

bool FileExists(const char* path) {
    if (!path) return false;
    DWORD attributes = GetFileAttributesA(path);
    // A folder is not a file here, so an existing folder gives false just as a missing path does.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DirectoryExists(const std::string& path) { return IsFolder(GetFileAttributesA(path.c_str())); }
bool DirectoryExists(const char* path) { return path && IsFolder(GetFileAttributesA(path)); }
bool DirectoryExists(const std::wstring& path) { return IsFolder(GetFileAttributesW(path.c_str())); }

// The size comes from the file's attributes without opening it, so a file that another process
// holds without sharing can still be measured.
int64 FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // A high half of 1 and a low half of 5 give 4294967301.
    return static_cast<int64>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

// DeleteFile reads up to the first NUL, so a string holding "a.txt", a NUL and more text would
// delete "a.txt". Such strings are refused; the pointer overloads need just a null test, because
// their text ends at the NUL anyway.
bool FileDelete(const std::string& path) { return !portable::HasEmbeddedNul(path) && DeleteFileA(path.c_str()); }
bool FileDelete(const char* path) { return path && DeleteFileA(path); }
bool FileDelete(const std::wstring& path) { return !portable::HasEmbeddedNul(path) && DeleteFileW(path.c_str()); }
bool FileDelete(const wchar_t* path) { return path && DeleteFileW(path); }

// MoveFile does not overwrite, so the call fails when the new name is already taken. Both names
// are checked, as a shortened one on either side would touch another file.
bool FileRename(const std::string& from, const std::string& to) {
    if (portable::HasEmbeddedNul(from) || portable::HasEmbeddedNul(to)) return false;
    return MoveFileA(from.c_str(), to.c_str()) != FALSE;
}
bool FileRename(const std::wstring& from, const std::wstring& to) {
    if (portable::HasEmbeddedNul(from) || portable::HasEmbeddedNul(to)) return false;
    return MoveFileW(from.c_str(), to.c_str()) != FALSE;
}

// Makes the last level only, and gives false when the parent is missing or the folder already
// exists. ForceDirectories covers both of those cases.
bool CreateDir(const std::string& path) { return !portable::HasEmbeddedNul(path) && CreateDirectoryA(path.c_str(), nullptr); }
bool CreateDir(const char* path) { return path && CreateDirectoryA(path, nullptr); }

bool ForceDirectories(const std::string& path) {
    return Guarded("VxTolvar::ForceDirectories", false, [&] { return Force(path); });
}
bool ForceDirectories(const std::wstring& path) {
    return Guarded("VxTolvar::ForceDirectories", false, [&] { return Force(path); });
}

// Returns 0 only for an existing file whose size and last write time both match. A missing file
// and a folder count as changed, and isDirectory tells the folder apart; it is reset first so that
// no early return leaves an old value in it.
int FileSizeOrTimeChanged(const std::wstring& path, int64 size, FILETIME lastWrite, int& isDirectory) {
    isDirectory = 0;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 1;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        isDirectory = 1;
        return 1;
    }
    const int64 actual = static_cast<int64>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    // The times are compared for equality, not for order, so a file replaced by an older copy is
    // also reported as changed.
    const bool same = actual == size && data.ftLastWriteTime.dwLowDateTime == lastWrite.dwLowDateTime &&
                      data.ftLastWriteTime.dwHighDateTime == lastWrite.dwHighDateTime;
    return same ? 0 : 1;
}

// Checks the attributes first, then opens the entry to read its reparse tag, and leaves the
// verdict to JunctionVerdict. FILE_FLAG_OPEN_REPARSE_POINT opens the link itself rather than its
// target, and FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder at all.
int IsDirectoryJunction(const wchar_t* path) {
    if (!path) return 0;
    const DWORD attributes = GetFileAttributesW(path);
    const DWORD folderLink = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    // Both bits must be set: a plain folder has just the first, and a link to a file just the
    // second.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & folderLink) != folderLink) return 0;
    // Full sharing and attribute access only: another process holding the junction open,
    // even without sharing, must not make it read as a plain folder.
    win::UniqueFile entry(CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                      nullptr));
    if (!entry) return 0;
    // The buffer has the maximum reparse size, so a long link target cannot make the request fail
    // for lack of room.
    alignas(DWORD) unsigned char data[kReparseBufferBytes];
    DWORD got = 0;
    const bool read = DeviceIoControl(entry.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data, sizeof data, &got,
                                      nullptr) != FALSE &&
                      got >= sizeof(DWORD);
    DWORD tag = 0;
    // Copying the bytes avoids reading the byte array through a DWORD pointer. If the read failed
    // the tag stays 0, and the read flag passed along tells the verdict so.
    if (read) memcpy(&tag, data, sizeof tag);  // ReparseTag opens every reparse buffer
    return portable::JunctionVerdict(attributes, read, tag);
}

}  // namespace VxTolvar
