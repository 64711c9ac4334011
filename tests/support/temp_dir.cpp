/*
 * Creates uniquely named folders under one shared root in the system's temporary folder, and holds
 * the path and file helpers that the tests use with them. A TempDir owns its folder from
 * constructor to destructor, which hands the path to RemoveTree. The helpers report failure
 * through their results and do not throw on a failed system call.
 */
#include "support/temp_dir.h"

#include <windows.h>

#include <atomic>
#include <cstdio>

namespace tolvar_test {

namespace {
// Separates folders made by one process within the same clock tick; it is atomic so that threads
// draw different numbers.
std::atomic<unsigned> g_counter{0};
}

TempDir::TempDir() {
    wchar_t base[MAX_PATH + 1];
    DWORD n = GetTempPathW(ARRAYSIZE(base), base);
    std::wstring root = std::wstring(base, n) + L"tolvar-tests";
    // The result is ignored: the root often exists already, and a real failure shows up again in
    // the loop below.
    CreateDirectoryW(root.c_str(), nullptr);
    for (;;) {
        wchar_t name[64];
        swprintf(name, ARRAYSIZE(name), L"\\t%lu-%lu-%u", GetCurrentProcessId(), GetTickCount(),
                 g_counter.fetch_add(1));
        std::wstring candidate = root + name;
        if (CreateDirectoryW(candidate.c_str(), nullptr)) {
            path_ = candidate;
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            path_ = candidate;  // unusable; tests will fail on their first file
            return;
        }
    }
}

TempDir::~TempDir() { RemoveTree(path_); }

std::wstring TempDir::File(const std::wstring& relative) const { return path_ + L"\\" + relative; }

bool PathExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool MakeDirs(const std::wstring& path) {
    if (path.empty()) return false;
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    size_t slash = path.find_last_of(L"\\/");
    // A separator at index 2 or lower ends the recursion, so a drive root is never created.
    // "C:\a\b" has its last one at 4 and makes "C:\a" first; "C:\a" has it at 2 and is created
    // directly.
    if (slash != std::wstring::npos && slash > 2) MakeDirs(path.substr(0, slash));
    return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    size_t slash = path.find_last_of(L"\\/");
    if (slash != std::wstring::npos) MakeDirs(path.substr(0, slash));
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

std::string ReadFileBytes(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

void RemoveTree(const std::wstring& path) {
    if (path.empty()) return;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = data.cFileName;
            // Following these entries would recurse without end or climb to the parent. In a
            // do-while loop, continue still runs FindNextFileW.
            if (name == L"." || name == L"..") continue;
            std::wstring child = path + L"\\" + name;
            // Tested before the plain folder case, because a folder link carries the directory
            // attribute too.
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                RemoveDirectoryW(child.c_str());  // a link: never walked into
            } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                // DeleteFileW refuses read-only files, so the attributes are reset first.
                SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(find, &data));
        // An open search handle can keep the folder from being removed, so it is closed before
        // RemoveDirectoryW.
        FindClose(find);
    }
    RemoveDirectoryW(path.c_str());
}

std::wstring ExeDir() {
    wchar_t module[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, module, ARRAYSIZE(module));
    std::wstring path(module, n);
    return path.substr(0, path.find_last_of(L"\\/"));
}

std::string Narrow(const std::wstring& text) {
    // With length -1 the count includes the NUL: "ab" gives 3 and a string of 2. A count of 1 is
    // empty text, and 0 is a failure.
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return std::string();
    std::string out(static_cast<size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
    return out;
}

}  // namespace tolvar_test
