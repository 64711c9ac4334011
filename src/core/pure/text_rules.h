// Character rules on plain text: digits and dotted IPv4 addresses. Portable: no Windows header.
#pragma once

#include <string>

namespace VxTolvar {
namespace portable {

// Not empty and every character a decimal digit 0-9.
bool IsNumber(const std::string& text);
bool IsNumber(const std::wstring& text);

// A dotted IPv4 address: the first number 1-255 without leading zeros, the others 0-255
// with up to two leading zeros. Anything outside ASCII (an embedded NUL too) fails.
bool IsIpLegal(const std::string& text);
bool IsIpLegal(const std::wstring& text);

}  // namespace portable
}  // namespace VxTolvar
