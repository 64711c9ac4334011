#include "launch_support.h"

#include <tlhelp32.h>

#include <string>

#include "core/win_handles.h"
#include "support/temp_dir.h"

using VxTolvar::win::UniqueFile;
using VxTolvar::win::UniqueHandle;

namespace launch_test {

std::wstring Helper(const wchar_t* name) { return tolvar_test::ExeDir() + L"\\" + name + L".exe"; }

bool WaitForFile(const std::wstring& path, unsigned long timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        // Share mode 0: the open fails while the writer still holds the file.
        if (UniqueFile(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr))) return true;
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

bool NothingStarted(const std::vector<std::wstring>& images, const std::wstring& marker) {
    VxTolvar::win::UniqueSnapshot snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return false;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        wchar_t image[MAX_PATH] = {};
        DWORD size = MAX_PATH;
        if (!process || !QueryFullProcessImageNameW(process.get(), 0, image, &size)) continue;
        for (const std::wstring& path : images) {
            if (CompareStringOrdinal(image, -1, path.c_str(), -1, TRUE) == CSTR_EQUAL) return false;
        }
    }
    return !tolvar_test::PathExists(marker);
}

NonAdminThread::NonAdminThread() {
    UniqueHandle own;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, own.put())) return;
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    VxTolvar::win::UniqueSid administrators;
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0,
                                  0, 0, 0, administrators.put()))
        return;
    SID_AND_ATTRIBUTES disable = {administrators.get(), 0};
    UniqueHandle restricted;
    if (!CreateRestrictedToken(own.get(), 0, 1, &disable, 0, nullptr, 0, nullptr, restricted.put())) return;
    UniqueHandle impersonation;
    if (!DuplicateToken(restricted.get(), SecurityImpersonation, impersonation.put())) return;
    active_ = SetThreadToken(nullptr, impersonation.get()) != FALSE;
}

NonAdminThread::~NonAdminThread() {
    if (active_) RevertToSelf();
}

}  // namespace launch_test
