// Pieces of RegistryUtils kept apart from the registry calls, so that the size checks and the
// service-path rewrite can be tried on values the registry itself never produces.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "tolvar/registry/registry_utils.h"

namespace VxTolvar {
namespace registry_detail {

constexpr char kOpDeleteKey[] = "VxTolvar::RegistryUtils::DeleteKey";
constexpr char kOpGetKeyNames[] = "VxTolvar::RegistryUtils::GetKeyNames";
constexpr char kOpGetValueNames[] = "VxTolvar::RegistryUtils::GetValueNames";
constexpr char kOpWriteString[] = "VxTolvar::RegistryUtils::WriteString";
constexpr char kOpWriteExpandString[] = "VxTolvar::RegistryUtils::WriteExpandString";

DWORD ToRegistryType(RegistryUtils::RegDataType type);
RegistryUtils::RegDataType FromRegistryType(DWORD type);

// Capacity in characters of a name buffer for names of up to `maxNameLength` characters
// (plus the terminator). False, with the log line for `operation`, when its byte size does
// not fit a positive 32-bit number.
bool NameBufferCapacity(unsigned long maxNameLength, const char* operation, DWORD& capacity);

// Bytes stored for a text of `length` characters and its terminator. False, with the log
// line for `operation`, for texts of 0x3FFFFFFF characters or more.
bool StringDataSize(std::size_t length, const char* operation, DWORD& bytes);

// The narrow "ImagePath" text to write for the service path `text`, or false when nothing is
// to be written: quoting an already quoted or too long text, unquoting a text that is not
// quoted, or a text the ANSI code page cannot represent.
bool RewriteServicePath(const std::wstring& text, bool quote, std::string& narrow);

}  // namespace registry_detail
}  // namespace VxTolvar
