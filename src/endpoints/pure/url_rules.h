// What the URL opener accepts as a web address, and how an address becomes the parameter text
// of the program that opens it. Portable: no Windows header (wide text is UTF-16 on Windows,
// UTF-32 elsewhere; the rules look at single code units only).
#pragma once

#include <string>

namespace VxTolvar {
namespace portable {

// True for an absolute http:// or https:// address (scheme in any case) with a non-empty host
// part and no control character (U+0000-U+001F, U+007F-U+009F). Anything else (a file path, a
// file: or other URL, a program name, a relative or scheme-less text) would make the shell run
// or open something other than a web page.
bool IsWebAddress(const std::wstring& url);

// One space, then `url` between double quotes, so that it reaches the program as one
// argument: a double quote inside it is written %22, and backslashes at its end (which would
// escape the closing quote and swallow what follows) %5C each.
std::wstring QuotedUrlParameter(const std::wstring& url);

}  // namespace portable
}  // namespace VxTolvar
