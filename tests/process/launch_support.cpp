#include "launch_support.h"

#include <string>

#include "support/temp_dir.h"

namespace launch_test {

namespace {

struct Handle {
    HANDLE value = nullptr;
    ~Handle() {
        if (value) CloseHandle(value);
    }
};

}  // namespace

std::wstring Helper(const wchar_t* name) { return tolvar_test::ExeDir() + L"\\" + name + L".exe"; }

bool WaitForFile(const std::wstring& path, unsigned long timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        // Share mode 0: the open fails while the writer still holds the file.
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return true;
        }
        if (GetTickCount64() > deadline) return false;
        Sleep(20);
    }
}

std::map<std::wstring, std::wstring> ReadMarker(const std::wstring& path) {
    std::map<std::wstring, std::wstring> fields;
    std::string bytes = tolvar_test::ReadFileBytes(path);
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    if (bytes.empty()) return fields;
    int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], length);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        size_t equals = line.find(L'=');
        if (equals != std::wstring::npos) fields[line.substr(0, equals)] = line.substr(equals + 1);
        start = end + 1;
    }
    return fields;
}

NonAdminThread::NonAdminThread() {
    Handle own;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &own.value)) return;
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0,
                                  0, 0, 0, &administrators))
        return;
    SID_AND_ATTRIBUTES disable = {administrators, 0};
    Handle restricted;
    BOOL made = CreateRestrictedToken(own.value, 0, 1, &disable, 0, nullptr, 0, nullptr, &restricted.value);
    FreeSid(administrators);
    if (!made) return;
    Handle impersonation;
    if (!DuplicateToken(restricted.value, SecurityImpersonation, &impersonation.value)) return;
    active_ = SetThreadToken(nullptr, impersonation.value) != FALSE;
}

NonAdminThread::~NonAdminThread() {
    if (active_) RevertToSelf();
}

}  // namespace launch_test
