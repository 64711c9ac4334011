#include "vxlogger/vxlogger.h"

#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <memory>
#include <mutex>
#include <string>

#include "core/win_handles.h"

namespace {

const wchar_t* LevelName(LOG_MESSAGE_LEVEL level) {
    switch (level) {
    case LOG_LEVEL_TRACE: return L"TRACE";
    case LOG_LEVEL_DEBUG: return L"DEBUG";
    case LOG_LEVEL_VERBOSE: return L"VERBOSE";
    case LOG_LEVEL_INFO: return L"INFO";
    case LOG_LEVEL_ERROR: return L"ERROR";
    case LOG_LEVEL_FATAL: return L"FATAL";
    }
    return L"LEVEL";
}

std::wstring EnvironmentValue(const wchar_t* name) {
    wchar_t buffer[1024];
    DWORD n = GetEnvironmentVariableW(name, buffer, ARRAYSIZE(buffer));
    return (n > 0 && n < ARRAYSIZE(buffer)) ? std::wstring(buffer, n) : std::wstring();
}

int ParseLevel(const std::wstring& text, int fallback) {
    if (text.empty()) return fallback;
    if (text.size() == 1 && text[0] >= L'0' && text[0] <= L'5') return text[0] - L'0';
    static const struct { const wchar_t* name; int level; } names[] = {
        {L"trace", 0}, {L"debug", 1}, {L"verbose", 2}, {L"info", 3},
        {L"warn", 3}, {L"warning", 3}, {L"error", 4}, {L"fatal", 5}};
    for (const auto& entry : names) {
        if (_wcsicmp(text.c_str(), entry.name) == 0) return entry.level;
    }
    return fallback;
}

std::wstring DefaultLogPath() {
    wchar_t temp[MAX_PATH + 1];
    DWORD n = GetTempPathW(ARRAYSIZE(temp), temp);
    if (n == 0 || n > MAX_PATH) return std::wstring();
    std::wstring folder(temp, n);
    folder += L"VxLogger";
    CreateDirectoryW(folder.c_str(), nullptr);

    wchar_t module[MAX_PATH];
    DWORD m = GetModuleFileNameW(nullptr, module, ARRAYSIZE(module));
    std::wstring name = (m > 0 && m < ARRAYSIZE(module)) ? std::wstring(module, m) : L"process";
    size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos) name.erase(0, slash + 1);
    size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos && dot > 0) name.erase(dot);
    return folder + L"\\" + name + L".log";
}

// The library's conversions live in Tolvar.dll's core, which links this DLL to log through it:
// the logging facility cannot link core back, so it keeps this one lossy UTF-8 conversion of
// its own.
std::string ToUtf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr,
                        nullptr);
    return out;
}

// The invisible format characters that reorder or hide text when the file is shown: bidi
// marks, embeddings, overrides and isolates, zero-width characters, the byte-order mark and the
// interlinear annotation marks. Written as escapes, so that what a reader sees is what was
// logged (a vendor name with U+202E cannot display as another name).
bool IsInvisibleFormat(wchar_t c) {
    return c == 0x061C || c == 0x180E || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x206F) || c == 0xFEFF ||
           (c >= 0xFFF9 && c <= 0xFFFB);
}

// A message goes to the file with its control characters as visible escapes, so that no text
// inside a message (a vendor name from a configuration file, say) can end its entry early and
// start a forged one, or drive the terminal that shows the file: \r \n \t, \xHH for the
// other C0 and C1 controls and DEL, \uHHHH for the Unicode line and paragraph separators and
// the invisible format characters above.
void AppendEscaped(std::wstring& out, const std::wstring& text) {
    static const wchar_t kHex[] = L"0123456789abcdef";
    for (wchar_t c : text) {
        if (c == L'\r') {
            out += L"\\r";
        } else if (c == L'\n') {
            out += L"\\n";
        } else if (c == L'\t') {
            out += L"\\t";
        } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            out += L"\\x";
            out += kHex[(c >> 4) & 0xF];
            out += kHex[c & 0xF];
        } else if (c == 0x2028 || c == 0x2029 || IsInvisibleFormat(c)) {
            out += L"\\u";
            out += kHex[(c >> 12) & 0xF];
            out += kHex[(c >> 8) & 0xF];
            out += kHex[(c >> 4) & 0xF];
            out += kHex[c & 0xF];
        } else {
            out += c;
        }
    }
}

// Every process writing one log file takes a byte-range lock on the file itself around each
// entry. Appending through a handle opened for FILE_APPEND_DATA is one atomic operation on
// Windows, but Wine places each append at an end of file it reads first, so two processes can
// overwrite each other's entries there. The lock is on the file, not on a name: only a process
// that can open the file can hold it, and nobody can take it away by creating an object of
// the same name first. The range lies far past any real end of file, so it never covers data
// a reader wants; locks are given up by the system when their handle closes or its process
// ends, so a writer that dies cannot leave the file locked.
constexpr DWORD kFileLockOffsetHigh = 0x40000000;  // byte 2^62
constexpr DWORD kFileLockBytes = 1;

class FileEntryLock {
public:
    explicit FileEntryLock(HANDLE file) : file_(file) {
        OVERLAPPED at = {};
        at.OffsetHigh = kFileLockOffsetHigh;
        // Synchronous handle: returns once the lock is held. A file system without byte-range
        // locks (a device, some shares) gives a failure: the entry is then written unlocked.
        locked_ = LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK, 0, kFileLockBytes, 0, &at) != FALSE;
    }
    ~FileEntryLock() {
        if (!locked_) return;
        OVERLAPPED at = {};
        at.OffsetHigh = kFileLockOffsetHigh;
        UnlockFileEx(file_, 0, kFileLockBytes, 0, &at);
    }
    FileEntryLock(const FileEntryLock&) = delete;
    FileEntryLock& operator=(const FileEntryLock&) = delete;

private:
    HANDLE file_;
    bool locked_ = false;
};

// Restores the thread's last error when it leaves scope, whatever the logger did.
class LastErrorKeeper {
public:
    LastErrorKeeper() : error_(GetLastError()) {}
    ~LastErrorKeeper() { SetLastError(error_); }
private:
    DWORD error_;
};

}  // namespace

struct VxLogger::State {
    std::mutex mutex;
    Sink sink = nullptr;
    void* context = nullptr;
    bool configured = false;
    bool fileEnabled = true;
    int minimumLevel = LOG_LEVEL_INFO;
    std::wstring path;
    // Shared with the entries being written, so that a Reconfigure meanwhile cannot close the
    // handle under them.
    std::shared_ptr<VxTolvar::win::UniqueFile> file;

    void Configure() {
        file.reset();
        std::wstring path_value = EnvironmentValue(L"VXLOGGER_FILE");
        fileEnabled = !(path_value == L"-" || _wcsicmp(path_value.c_str(), L"none") == 0);
        path = path_value.empty() ? DefaultLogPath() : path_value;
        minimumLevel = ParseLevel(EnvironmentValue(L"VXLOGGER_LEVEL"), LOG_LEVEL_INFO);
        configured = true;
    }

    // The file an entry of `level` goes to, opened on first use; null when none (under the lock).
    std::shared_ptr<VxTolvar::win::UniqueFile> FileFor(LOG_MESSAGE_LEVEL level) {
        if (!fileEnabled || path.empty() || static_cast<int>(level) < minimumLevel) return nullptr;
        if (!file) {
            // Appending with full sharing lets several processes write one file. Read access
            // is there for the byte-range lock, which needs read or write data access; write
            // data access would end the append-only semantics of the handle.
            auto opened = std::make_shared<VxTolvar::win::UniqueFile>(
                CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!*opened) {
                fileEnabled = false;  // do not retry on every entry
                return nullptr;
            }
            file = std::move(opened);
        }
        return file;
    }
};

namespace {

// One entry, one append, under the file's byte-range lock. Runs outside the logger's own lock:
// an entry waiting for another process's never holds up the rest of this process.
void WriteEntry(HANDLE file, LOG_MESSAGE_LEVEL level, const std::wstring& text) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t prefix[96];
    swprintf(prefix, ARRAYSIZE(prefix), L"%04u-%02u-%02u %02u:%02u:%02u.%03u pid=%lu tid=%lu %ls ",
             now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds,
             GetCurrentProcessId(), GetCurrentThreadId(), LevelName(level));
    std::wstring entry = prefix;
    AppendEscaped(entry, text);
    std::string line = ToUtf8(entry);
    line += "\r\n";
    FileEntryLock lock(file);
    DWORD written = 0;
    // Synchronous: the entry is in the file when Log returns.
    ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace

VxLogger::VxLogger() : state_(new (std::nothrow) State) {}

VxLogger::~VxLogger() { delete state_; }

VxLogger* VxLogger::GetInstance() {
    static VxLogger instance;
    return &instance;
}

void VxLogger::Log(LOG_MESSAGE_LEVEL level, std::wstringstream& message) {
    LastErrorKeeper keep;
    if (!state_) return;
    try {
        const std::wstring text = message.str();
        std::shared_ptr<VxTolvar::win::UniqueFile> file;
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            if (!state_->configured) state_->Configure();
            if (state_->sink) state_->sink(state_->context, level, text.c_str());
            file = state_->FileFor(level);
        }
        if (file) WriteEntry(file->get(), level, text);
    } catch (...) {
        // Logging must never fail its caller.
    }
}

void VxLogger::SetSink(Sink sink, void* context) {
    if (!state_) return;
    try {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->sink = sink;
        state_->context = sink ? context : nullptr;
    } catch (...) {
    }
}

void VxLogger::Reconfigure() {
    LastErrorKeeper keep;
    if (!state_) return;
    try {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->Configure();
    } catch (...) {
    }
}
