// What the files of RegistryUtils share: the one check of the names handed to the registry,
// key resolution, the tree delete, the size checks and the type mapping. Kept apart from the
// class so that they can be tried on values the registry itself never produces.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "tolvar/registry/registry_utils.h"

namespace VxTolvar {
namespace registry_detail {

// Operation names of the log lines.
constexpr char kOpRegistryUtils[] = "VxTolvar::RegistryUtils::RegistryUtils";
constexpr char kOpAssign[] = "VxTolvar::RegistryUtils::operator=";
constexpr char kOpGetCurrentPath[] = "VxTolvar::RegistryUtils::GetCurrentPath";
constexpr char kOpChangeKey[] = "VxTolvar::RegistryUtils::ChangeKey";
constexpr char kOpOpenKey[] = "VxTolvar::RegistryUtils::OpenKey";
constexpr char kOpOpenKeyReadOnly[] = "VxTolvar::RegistryUtils::OpenKeyReadOnly";
constexpr char kOpFeathRootKey[] = "VxTolvar::RegistryUtils::FeathRootKey";
constexpr char kOpDeleteKey[] = "VxTolvar::RegistryUtils::DeleteKey";
constexpr char kOpRegDeleteAll[] = "VxTolvar::RegistryUtils::RegDeleteAll";
constexpr char kOpGetKeyNames[] = "VxTolvar::RegistryUtils::GetKeyNames";
constexpr char kOpGetValueNames[] = "VxTolvar::RegistryUtils::GetValueNames";
constexpr char kOpIsSubKeyExist[] = "VxTolvar::RegistryUtils::IsSubKeyExist";
constexpr char kOpIsRegKeyExist[] = "VxTolvar::RegistryUtils::IsRegKeyExist";
constexpr char kOpReadString[] = "VxTolvar::RegistryUtils::ReadString";
constexpr char kOpRenameValue[] = "VxTolvar::RegistryUtils::RenameValue";
constexpr char kOpWriteString[] = "VxTolvar::RegistryUtils::WriteString";
constexpr char kOpWriteExpandString[] = "VxTolvar::RegistryUtils::WriteExpandString";

// ---- names handed to the registry ----

// The registry takes every key text, value name and file name as a C string, which ends at
// the first NUL: a text holding one would arrive cut short and could name another key or
// value ("" is the base key itself). This is the one check: a text passes only without an
// embedded NUL. Every name a registry call receives comes through here.
bool IsRegistryName(const wchar_t* text, std::size_t length) noexcept;
// `text` as the C string to hand over, or null when it holds a NUL.
const wchar_t* RegistryName(const std::wstring& text) noexcept;

// Where a key text leads: an absolute text (one leading backslash) goes under the root key,
// a relative one under the current key when one is open. `text` points into the caller's
// string (the leading backslash skipped); it is null when the text was refused.
struct ResolvedKey {
    HKEY base;
    const wchar_t* text;
    std::size_t length;
    bool underCurrent;
    explicit operator bool() const noexcept { return text != nullptr; }
};
ResolvedKey Resolve(RegistryUtils& self, const std::wstring& key) noexcept;

// The current path after opening `resolved` (may throw std::bad_alloc).
std::wstring JoinPath(const std::wstring& currentPath, const ResolvedKey& resolved);

// ---- tree delete ----

// Deletes parent\name and everything below it, children first, every key in `view`. Each key
// is opened with REG_OPTION_OPEN_LINK and only the rights the walk needs, and is deleted
// through its own handle: a registry link is removed as the link, never followed (deleting
// by name would open the name again and follow it). A child whose name the registry cannot
// be given, or that cannot be opened, stays, and then so does its parent. The walk keeps its
// own stack, so no tree is too deep for it. The Windows code of the named key's deletion (or
// of its open); may throw std::bad_alloc.
LSTATUS DeleteTree(HKEY parent, const wchar_t* name, REGSAM view);

// ---- sizes and types ----

DWORD ToRegistryType(RegistryUtils::RegDataType type);
RegistryUtils::RegDataType FromRegistryType(DWORD type);

// Capacity in characters of a name buffer for names of up to `maxNameLength` characters
// (plus the terminator). False, with the log line for `operation`, when its byte size does
// not fit a positive 32-bit number.
bool NameBufferCapacity(unsigned long maxNameLength, const char* operation, DWORD& capacity);

// Bytes stored for a text of `length` characters and its terminator. False, with the log
// line for `operation`, for texts of 0x3FFFFFFF characters or more.
bool StringDataSize(std::size_t length, const char* operation, DWORD& bytes);

}  // namespace registry_detail
}  // namespace VxTolvar
