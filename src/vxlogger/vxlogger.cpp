#include "vxlogger/vxlogger.h"

#include <windows.h>

#include <cstdlib>
#include <cwchar>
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

// A message goes to the file with its control characters as visible escapes, so that no text
// inside a message (a vendor name from a configuration file, say) can end its entry early and
// start a forged one, or drive the terminal that shows the file: \r \n \t, \xHH for the
// other C0 and C1 controls and DEL, \uHHHH for the Unicode line and paragraph separators.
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
        } else if (c == 0x2028 || c == 0x2029) {
            out += L"\\u202";
            out += kHex[c & 0xF];
        } else {
            out += c;
        }
    }
}

// The name of the mutex that every process writing one log file takes around each entry.
// Appending through a handle opened for FILE_APPEND_DATA alone is one atomic operation on
// Windows, but Wine places each append at an end of file it reads first, so two processes can
// overwrite each other's entries there. The name comes from the file's own normalised path,
// upper-cased, so that every spelling of the path gives the same mutex.
std::wstring LockNameFor(HANDLE file, const std::wstring& path) {
    std::wstring name;
    wchar_t buffer[2048];
    for (DWORD flags : {FILE_NAME_NORMALIZED | VOLUME_NAME_NT, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS}) {
        DWORD n = GetFinalPathNameByHandleW(file, buffer, ARRAYSIZE(buffer), flags);
        if (n > 0 && n < ARRAYSIZE(buffer)) {
            name.assign(buffer, n);
            break;
        }
    }
    if (name.empty()) name = path;
    std::wstring upper(name.size(), L'\0');
    int mapped = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.data(), static_cast<int>(name.size()),
                               &upper[0], static_cast<int>(upper.size()), nullptr, nullptr, 0);
    if (mapped == static_cast<int>(upper.size())) name.swap(upper);
    unsigned long long hash = 14695981039346656037ull;  // FNV-1a over the UTF-16 units
    for (wchar_t c : name) {
        hash ^= static_cast<unsigned short>(c);
        hash *= 1099511628211ull;
    }
    wchar_t text[32];
    swprintf(text, ARRAYSIZE(text), L"VxLogger-%016llx", hash);
    return text;
}

// Opens the file's mutex in the machine-wide namespace, so that processes of other sessions
// share it; where that is not allowed, in the session's own.
HANDLE OpenFileLock(const std::wstring& name) {
    HANDLE lock = CreateMutexW(nullptr, FALSE, (L"Global\\" + name).c_str());
    if (!lock) lock = CreateMutexW(nullptr, FALSE, (L"Local\\" + name).c_str());
    return lock;
}

// How long an entry waits for another process's: past it, the entry is written anyway, since
// a logger must not stop its caller (a writer hung while holding the mutex).
constexpr DWORD kFileLockWaitMs = 2000;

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
    VxTolvar::win::UniqueFile file;
    VxTolvar::win::UniqueHandle fileLock;  // shared by every process writing the file

    void Configure() {
        file.reset();
        fileLock.reset();
        std::wstring path_value = EnvironmentValue(L"VXLOGGER_FILE");
        fileEnabled = !(path_value == L"-" || _wcsicmp(path_value.c_str(), L"none") == 0);
        path = path_value.empty() ? DefaultLogPath() : path_value;
        minimumLevel = ParseLevel(EnvironmentValue(L"VXLOGGER_LEVEL"), LOG_LEVEL_INFO);
        configured = true;
    }

    void WriteFile(LOG_MESSAGE_LEVEL level, const std::wstring& text) {
        if (!fileEnabled || path.empty() || static_cast<int>(level) < minimumLevel) return;
        if (!file) {
            // Appending with full sharing lets several processes write one file.
            file.reset(CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!file) {
                fileEnabled = false;  // do not retry on every entry
                return;
            }
            fileLock.reset(OpenFileLock(LockNameFor(file.get(), path)));
        }
        SYSTEMTIME now;
        GetLocalTime(&now);
        wchar_t prefix[96];
        swprintf(prefix, ARRAYSIZE(prefix), L"%04u-%02u-%02u %02u:%02u:%02u.%03u pid=%lu tid=%lu %ls ",
                 now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                 now.wMilliseconds, GetCurrentProcessId(), GetCurrentThreadId(), LevelName(level));
        std::wstring entry = prefix;
        AppendEscaped(entry, text);
        std::string line = ToUtf8(entry);
        line += "\r\n";
        // One write per entry, under the file's mutex.
        const DWORD wait = fileLock ? WaitForSingleObject(fileLock.get(), kFileLockWaitMs) : WAIT_FAILED;
        const bool locked = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;  // abandoned: its writer died
        DWORD written = 0;
        ::WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        if (locked) ReleaseMutex(fileLock.get());
    }
};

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
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (!state_->configured) state_->Configure();
        if (state_->sink) state_->sink(state_->context, level, text.c_str());
        state_->WriteFile(level, text);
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
