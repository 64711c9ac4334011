// Output of the tolvar program: UTF-8 text on stdout and stderr.
#pragma once

#include <string>

namespace tolvar_cli {

void Out(const std::string& utf8);
void Out(const std::wstring& text);
void Err(const std::string& utf8);
std::string Utf8(const std::wstring& text);

}  // namespace tolvar_cli
