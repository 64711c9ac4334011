// Pieces of the process enumeration reachable by the white-box tests: the process walk with
// its query function and first buffer size supplied, and the steps of the console-user lookup.
#pragma once

#include <windows.h>
#include <wtsapi32.h>

#include <map>
#include <string>

#include "tolvar/process/process_utils.h"

namespace VxTolvar {
namespace process_enum_detail {

// ZwQuerySystemInformation's shape.
using QuerySystemInformationFn = LONG(WINAPI*)(ULONG infoClass, void* buffer, ULONG size, ULONG* returned);

constexpr ULONG kFirstProcessBufferSize = 16384;

// EnumAllProcess over `query` (null: the function is missing, 10), starting with `firstSize` bytes.
long EnumAllProcessWith(QuerySystemInformationFn query, ULONG firstSize,
                        std::map<unsigned long, MonProcStruct>& processes);

// The first session in WTSActive state; false when there is none.
bool FirstActiveSession(const WTS_SESSION_INFOW* sessions, DWORD count, DWORD& session);

// domain\user of the session's user (through its token when the caller may have it, else the
// calling process's own user); "" on failure.
std::wstring SessionUserName(DWORD session);

// S-1-5-... text of an account name; "" on failure and for an empty name.
std::wstring SidTextOfAccount(const std::wstring& name);

}  // namespace process_enum_detail
}  // namespace VxTolvar
