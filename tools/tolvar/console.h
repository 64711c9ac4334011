// Output of the tolvar program: UTF-8 text on stdout and stderr.
#pragma once

#include <guiddef.h>

#include <string>

namespace tolvar_cli {

void Out(const std::string& utf8);
void Out(const std::wstring& text);
void Err(const std::string& utf8);
std::string Utf8(const std::wstring& text);
// The GUID's 32 hex digits, upper case, in the 8-4-4-4-12 groups, without braces.
std::string GuidDigits(const GUID& guid);

}  // namespace tolvar_cli
