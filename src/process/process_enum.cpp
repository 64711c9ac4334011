// Process and module enumeration and the console user's identity.
#include <windows.h>

#include "core/layout_check.h"
#include <winternl.h>
#include <sddl.h>
#include <tlhelp32.h>
#include <wtsapi32.h>
#define SECURITY_WIN32
#include <security.h>
#ifndef PSAPI_VERSION
#define PSAPI_VERSION 2
#endif
#include <psapi.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/log.h"
#include "core/version_resource.h"
#include "core/win_handles.h"
#include "process/console_user.h"
#include "process/process_enum_internal.h"
#include "process/pure/process_list.h"
#include "tolvar/core/safe_string.h"
#include "tolvar/process/process_utils.h"

namespace VxTolvar {

namespace {

constexpr DWORD kImagePathCapacity = 260;
constexpr DWORD kNameCapacity = 260;
constexpr DWORD kSidCapacity = 260;         // bytes
constexpr ULONG kProcessInformationClass = 5;  // SystemProcessInformation
// The one status the query loop answers with a bigger buffer; any other nonzero status ends the
// enumeration.
constexpr LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);
// These two travel in the same long as raw NTSTATUS values from the query. An error status has its
// top bit set and is negative as a LONG, so it cannot be mistaken for 10 or 998.
constexpr long kErrorProcNotFound = 10;
constexpr long kErrorNoMemory = 998;

using MallocBuffer = win::UniqueMalloc<unsigned char>;

// The portable walk spells out the x64 layout of SYSTEM_PROCESS_INFORMATION; the SDK's own
// declaration must agree with it.
static_assert(offsetof(SYSTEM_PROCESS_INFORMATION, NextEntryOffset) == portable::kProcessEntryNextOffset &&
                  offsetof(SYSTEM_PROCESS_INFORMATION, UniqueProcessId) == portable::kProcessEntryPidOffset &&
                  offsetof(SYSTEM_PROCESS_INFORMATION, InheritedFromUniqueProcessId) ==
                      portable::kProcessEntryParentOffset &&
                  offsetof(SYSTEM_PROCESS_INFORMATION, HandleCount) == portable::kProcessEntryHeadSize,
              "SYSTEM_PROCESS_INFORMATION layout");

using portable::IsPseudoProcess;

// Copies an image path of 1 to 260 characters into a record field.
void CopyImagePath(const std::wstring& path, wchar_t* field, size_t capacity) {
    // An empty or overlong path leaves the field as it was, which for the callers below means all
    // zeros from the record's initialisation.
    if (path.empty() || path.size() > kImagePathCapacity) return;
    if (VxSafe::wcscpy_s(field, capacity, path.c_str()) != 0)
        LogInfo("VxTolvar::ProcessUtils::EnumAllProcess", "copy failed");
}

}  // namespace

namespace process_enum_detail {

// Returns 0, one of the two codes above, or the query's own status. Each failure returns before
// the walk starts, so the map is then unchanged. On success records are added to what the map
// already holds; it is not cleared first.
long EnumAllProcessWith(QuerySystemInformationFn query, ULONG firstSize,
                        std::map<unsigned long, MonProcStruct>& processes) {
    if (!query) return kErrorProcNotFound;
    ULONG size = firstSize ? firstSize : kFirstProcessBufferSize;
    MallocBuffer buffer(static_cast<unsigned char*>(std::malloc(size)));
    if (!buffer) return kErrorNoMemory;
    ULONG returned = 0;
    for (;;) {
        ULONG needed = 0;
        LONG status = query(kProcessInformationClass, buffer.get(), size, &needed);
        if (status == 0) {
            returned = needed;
            break;
        }
        if (status != kStatusInfoLengthMismatch) return status;
        // Twice what was asked for, as the list may grow meanwhile; never less than twice the
        // current size, so that a zero or stale length cannot make the loop spin.
        ULONG grown = needed > size ? needed : size;
        // Keeps the doubling below inside 32 bits. With size 16384, a reported need of 50000 gives
        // 100000, and a reported need of 0 gives 32768.
        if (grown > MAXDWORD / 2) return kErrorNoMemory;
        size = grown * 2;
        // Freed before the next allocation so that the two buffers do not exist together; the old
        // content is useless, as the query writes the list afresh.
        buffer.reset();
        buffer.reset(static_cast<unsigned char*>(std::malloc(size)));
        if (!buffer) return kErrorNoMemory;
    }

    // The bytes the call reports it wrote, when it says; else the whole buffer.
    const size_t filled = (returned > 0 && returned <= size) ? returned : size;
    for (const portable::ProcessListEntry& entry : portable::WalkProcessList(buffer.get(), filled)) {
        if (IsPseudoProcess(entry.pid)) continue;
        MonProcStruct record = {};
        record.present = 1;
        record.pid = entry.pid;
        record.parentPid = entry.parentPid;
        std::wstring path;
        // A result of 1 means just that the process could be opened. The path may still be empty,
        // and CopyImagePath then leaves the field blank.
        if (ProcessUtils::QueryProcessNameByPid(static_cast<unsigned long>(entry.pid), path) == 1)
            CopyImagePath(path, record.imagePath, sizeof record.imagePath / sizeof(wchar_t));
        std::wstring parentPath;
        // The result can be ignored because parentPath stays empty on failure. Windows reuses
        // process ids, so if the parent has exited, this id may by now belong to an unrelated
        // process.
        ProcessUtils::QueryProcessNameByPid(static_cast<unsigned long>(record.parentPid), parentPath);
        CopyImagePath(parentPath, record.parentImagePath, sizeof record.parentImagePath / sizeof(wchar_t));
        // Replaces an earlier record of the same pid. Records of ended processes stay in a map
        // that the caller passes in again.
        processes[static_cast<unsigned long>(entry.pid)] = record;
    }
    return 0;
}

// Leaves `session` untouched when it returns false, so callers must test the result before using
// the number.
bool FirstActiveSession(const WTS_SESSION_INFOW* sessions, DWORD count, DWORD& session) {
    if (!sessions) return false;
    for (DWORD i = 0; i < count; ++i) {
        if (sessions[i].State == WTSActive) {
            session = sessions[i].SessionId;
            return true;
        }
    }
    return false;
}

std::wstring SessionUserName(DWORD session) {
    wchar_t name[kNameCapacity] = {};
    ULONG size = kNameCapacity;
    win::UniqueHandle token;
    // Only a LocalSystem service gets another session's token; anyone else names itself.
    WTSQueryUserToken(session, token.put());
    BOOL named;
    {
        // The inner block limits the impersonation to the name query: the thread is back to its
        // own identity before anything else runs.
        win::Impersonation asUser(token.get());  // none without the token
        named = GetUserNameExW(NameSamCompatible, name, &size);
    }
    // A name too long for the buffer makes the call fail as well, so it ends as an empty string
    // and not as a cut name.
    if (!named) return L"";
    name[kNameCapacity - 1] = L'\0';
    return name;
}

std::wstring SidTextOfAccount(const std::wstring& name) {
    // An empty name would look up the computer's own domain and yield its SID.
    if (name.empty()) return L"";
    BYTE sid[kSidCapacity] = {};
    DWORD sidSize = kSidCapacity;
    wchar_t domain[kNameCapacity] = {};
    // The domain text is not used afterwards, but the lookup fails without a large enough buffer
    // for it.
    DWORD domainSize = kNameCapacity;
    SID_NAME_USE use = SidTypeUnknown;
    if (!LookupAccountNameW(nullptr, name.c_str(), sid, &sidSize, domain, &domainSize, &use)) return L"";
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) return L"";
    // ConvertSidToStringSidW allocates the text with LocalAlloc; the owner frees it after the
    // returned string has been built from it.
    win::UniqueLocal owner(text);
    return text ? std::wstring(text) : std::wstring();
}

}  // namespace process_enum_detail

// Every failure, from a bad argument to no match, gives ERROR_FILE_NOT_FOUND with an empty list,
// so callers cannot tell them apart.
long ProcessUtils::QueryPidByProcessName(const std::wstring& name, std::vector<unsigned long>& pids,
                                         QueryProcessType type) {
    pids.clear();
    if (name.empty() || (type != QueryAllProcesses && type != QueryFirstProcess)) return ERROR_FILE_NOT_FOUND;
    win::UniqueSnapshot snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return ERROR_FILE_NOT_FOUND;
    PROCESSENTRY32W entry = {};
    // Process32FirstW fails unless the structure's size is filled in beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        if (IsPseudoProcess(entry.th32ProcessID)) continue;
        entry.szExeFile[MAX_PATH - 1] = L'\0';
        // An exact, case-sensitive match on the file name without its folder: "Notepad.exe" does
        // not find a process listed as "notepad.exe".
        if (name == entry.szExeFile) {
            pids.push_back(entry.th32ProcessID);
            if (type == QueryFirstProcess) break;
        }
    }
    return pids.empty() ? ERROR_FILE_NOT_FOUND : 0;
}

bool ProcessUtils::IsProcessExists(const std::wstring& name) {
    std::vector<unsigned long> pids;
    return QueryPidByProcessName(name, pids, QueryFirstProcess) == 0 && pids.size() == 1;
}

// Returns 1 once the process is open, even if its path could not be read; `path` is then left
// alone. Callers should pass an empty string and check it afterwards.
int ProcessUtils::QueryProcessNameByPid(unsigned long pid, std::wstring& path) {
    if (IsPseudoProcess(pid)) return 0;
    win::UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid));
    // The limited right is granted for many processes that refuse the full one, and it is enough
    // for reading the image path.
    if (!process) process.reset(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return 0;
    wchar_t buffer[kImagePathCapacity] = {};
    // One less than the array, so the last element stays zero. A path that does not fit makes the
    // query fail.
    DWORD size = kImagePathCapacity - 1;
    if (QueryFullProcessImageNameW(process.get(), 0, buffer, &size)) path = buffer;
    return 1;
}

long ProcessUtils::EnumAllProcess(std::map<unsigned long, MonProcStruct>& processes) {
    // ntdll is mapped into every Windows process, so its handle is looked up without loading it or
    // taking a reference. A missing function goes on as null and comes back as 10.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto query = ntdll ? reinterpret_cast<process_enum_detail::QuerySystemInformationFn>(
                             reinterpret_cast<void*>(GetProcAddress(ntdll, "ZwQuerySystemInformation")))
                       : nullptr;
    return process_enum_detail::EnumAllProcessWith(query, process_enum_detail::kFirstProcessBufferSize, processes);
}

int ProcessUtils::EnumAllModule(unsigned long pid, std::vector<ModuleInformation>& modules) {
    win::UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
    if (!process) return 0;
    DWORD needed = 0;
    BOOL listed = K32EnumProcessModulesEx(process.get(), nullptr, 0, &needed, LIST_MODULES_ALL);
    if (!listed) return 0;

    // A little slack, as the target may load a module meanwhile.
    const DWORD capacity = needed + 8;
    MallocBuffer buffer(static_cast<unsigned char*>(std::calloc(capacity, 1)));
    if (!buffer) return listed;
    DWORD filled = 0;
    HMODULE* handles = reinterpret_cast<HMODULE*>(buffer.get());
    if (!K32EnumProcessModulesEx(process.get(), handles, capacity, &filled, LIST_MODULES_ALL)) return listed;
    const DWORD count = (filled < capacity ? filled : capacity) / sizeof(HMODULE);

    for (DWORD i = 0; i < count && handles[i]; ++i) {
        ModuleInformation record = {};
        const DWORD pathCapacity = sizeof record.modulePath / sizeof(wchar_t);
        if (K32GetModuleFileNameExW(process.get(), handles[i], record.modulePath, pathCapacity) == 0) break;
        record.modulePath[pathCapacity - 1] = L'\0';  // a cut path is not always terminated

        // The texts of a resource with its fixed block, cut to the record's arrays; "" otherwise.
        std::vector<unsigned char> version;
        VS_FIXEDFILEINFO fixed = {};
        if (version_resource::Read(record.modulePath, version) && version_resource::FixedInfo(version.data(), fixed) == 1) {
            version_resource::CopyText(version.data(), L"FileDescription", record.fileDescription,
                                       sizeof record.fileDescription / sizeof(wchar_t));
            version_resource::CopyText(version.data(), L"CompanyName", record.companyName,
                                       sizeof record.companyName / sizeof(wchar_t));
        }

        MODULEINFO info = {};
        if (K32GetModuleInformation(process.get(), handles[i], &info, sizeof info)) {
            record.baseAddress = reinterpret_cast<ULONG_PTR>(info.lpBaseOfDll);
            record.imageSize = info.SizeOfImage;
        }
        modules.push_back(record);
    }
    return listed;
}

std::wstring ConsoleSessionUserSid() {
    namespace d = process_enum_detail;
    return d::SidTextOfAccount(d::SessionUserName(WTSGetActiveConsoleSessionId()));
}

std::wstring ProcessUtils::GetCurrentUserSidstr() {
    namespace d = process_enum_detail;
    std::wstring sid = ConsoleSessionUserSid();
    if (!sid.empty()) return sid;

    win::UniqueWtsMemory<WTS_SESSION_INFOW> sessions;
    DWORD count = 0;
    if (!WTSEnumerateSessionsW(WTS_CURRENT_SERVER_HANDLE, 0, 1, sessions.put(), &count)) return L"";
    DWORD session = 0;
    if (!d::FirstActiveSession(sessions.get(), count, session)) return L"";
    sessions.reset();
    return d::SidTextOfAccount(d::SessionUserName(session));
}

}  // namespace VxTolvar

// ---- the binary layout callers were built against (x64) ----

namespace VxTolvar {

struct ProcessRecordLayout {
    TOLVAR_FIELD(MonProcStruct, present, unsigned char, 0);
    TOLVAR_FIELD(MonProcStruct, pid, unsigned long long, 8);
    TOLVAR_FIELD(MonProcStruct, imagePath, wchar_t[261], 16);
    TOLVAR_FIELD(MonProcStruct, parentPid, unsigned long long, 544);
    TOLVAR_FIELD(MonProcStruct, parentImagePath, wchar_t[261], 552);
    TOLVAR_SIZE(MonProcStruct, 1080);
    TOLVAR_FIELD(ModuleInformation, modulePath, wchar_t[260], 0);
    TOLVAR_FIELD(ModuleInformation, fileDescription, wchar_t[128], 520);
    TOLVAR_FIELD(ModuleInformation, companyName, wchar_t[64], 776);
    TOLVAR_FIELD(ModuleInformation, baseAddress, unsigned long long, 904);
    TOLVAR_FIELD(ModuleInformation, imageSize, unsigned long long, 912);
    TOLVAR_SIZE(ModuleInformation, 920);
};

}  // namespace VxTolvar
