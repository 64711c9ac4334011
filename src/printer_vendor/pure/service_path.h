// The quoting rule of the assistant service's "ImagePath" (the printer application quotes or
// unquotes its service's executable path), on text. Portable: no Windows header.
#pragma once

#include <cstddef>
#include <string>

namespace VxTolvar {
namespace portable {

// The rewrite works in fixed buffers of this many characters, terminator included.
constexpr std::size_t kServicePathChars = 260;

// Quoting: a text that does not begin with a double quote and is shorter than 258 characters
// gets one at each end. Unquoting: a text that begins with one and is shorter than 260
// characters loses every double quote, wherever it stands. False, with `rewritten` empty,
// when there is nothing to write: the text is already as asked, too long, or nothing is left.
bool RewriteServicePath(const std::wstring& text, bool quote, std::wstring& rewritten);

}  // namespace portable
}  // namespace VxTolvar
